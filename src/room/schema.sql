-- The exam room's tables on the PostgreSQL server: what the stations send and the examiner's
-- console reads. The console (and a station whose role may) runs the sections above the version
-- the server holds, in one transaction, then records the new version in schema_version. A section
-- once shipped is never changed: a change is a new section.
--
-- Roles (made by the server's administrator, see README): tolvane_station may only add records and
-- add or update its own progress row; tolvane_examiner reads everything and deletes records.
-- Statements end with ";" at the end of a line; function bodies sit between $$ lines.

-- version 1
CREATE TABLE schema_version (
    program text PRIMARY KEY,
    version integer NOT NULL
);

CREATE TABLE room_record (
    id bigserial UNIQUE,
    uid uuid PRIMARY KEY,
    station text NOT NULL,
    moment timestamptz NOT NULL,
    serial text NOT NULL,
    date_time text NOT NULL,
    id_code text NOT NULL,
    name text NOT NULL,
    vehicle_class text NOT NULL,
    score text NOT NULL,
    correct text NOT NULL,
    answered text NOT NULL,
    total text NOT NULL,
    time_used text NOT NULL,
    passed boolean NOT NULL
);

CREATE TABLE room_progress (
    station text PRIMARY KEY,
    name text NOT NULL,
    id_code text NOT NULL,
    vehicle_class text NOT NULL,
    answered integer NOT NULL,
    time_used text NOT NULL,
    handed_in boolean NOT NULL,
    score text NOT NULL,
    passed boolean NOT NULL,
    updated timestamptz NOT NULL DEFAULT now()
);

CREATE FUNCTION room_notify() RETURNS trigger LANGUAGE plpgsql AS
$$
BEGIN
    PERFORM pg_notify('tolvane_room', TG_TABLE_NAME || ':' || TG_OP);
    RETURN NULL;
END
$$;

CREATE TRIGGER room_record_changed AFTER INSERT OR DELETE ON room_record
    FOR EACH STATEMENT EXECUTE FUNCTION room_notify();

CREATE TRIGGER room_progress_changed AFTER INSERT OR UPDATE OR DELETE ON room_progress
    FOR EACH STATEMENT EXECUTE FUNCTION room_notify();

REVOKE ALL ON schema_version, room_record, room_progress FROM PUBLIC;
GRANT SELECT ON schema_version TO tolvane_station, tolvane_examiner;
GRANT INSERT ON room_record TO tolvane_station;
GRANT USAGE ON SEQUENCE room_record_id_seq TO tolvane_station;
GRANT INSERT, UPDATE ON room_progress TO tolvane_station;
-- Updating its row names the row (WHERE station = ...): the station column is all a station
-- may read.
GRANT SELECT (station) ON room_progress TO tolvane_station;
GRANT SELECT, DELETE ON room_record, room_progress TO tolvane_examiner;
