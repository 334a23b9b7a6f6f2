#!/usr/bin/env python3
"""Prints the Markdown table of scripts/bench from Google Benchmark JSON files."""
import json
import os
import sys

# What the comparisons are called in the table.
AGAINST = {"BM_ReadAndDecodeBank": "the raw read and decode", "libreOfficeFromHtml": "LibreOffice"}

# (what, benchmark, argument or None, what it is set against)
ROWS = [
    ("Bank load: file into the question tables", "BM_LoadBankIntoTables", None, "BM_ReadAndDecodeBank"),
    ("Bank raw read and decode (the floor)", "BM_ReadAndDecodeBank", None, None),
    ("Main window load (bank file to the first question shown)", "BM_MainWindowLoad", None, None),
    ("Answer step (check, mark, move, show next)", "BM_AnswerStep", None, None),
    ("Paper mode: arrangement (set 1)", "BM_Paper", "0", None),
    ("Paper mode: random", "BM_Paper", "1", None),
    ("Paper mode: sequential (last set)", "BM_Paper", "2", None),
    ("Paper mode: difficult", "BM_Paper", "3", None),
    ("Hand-in sweep (100 answered questions)", "BM_HandInSweep", None, None),
    ("Records 100,000: save", "BM_SaveRecords100k", None, None),
    ("Records 100,000: load", "BM_LoadRecords100k", None, None),
    ("Store helper: a hand-in added to an empty records file", "BM_StoreAddRecord", "0", None),
    ("Store helper: a hand-in added to 100,000 records", "BM_StoreAddRecord", "100000", None),
    ("Store helper: 100,000 records read for the view", "BM_StoreReadRecords100k", None, None),
    ("Store helper: administrator code checked", "BM_StoreCheckCode", None, None),
    ("Store helper: sign-in against 5,000 candidates (.xlsx)", "BM_StoreRosterMatch", "5000", None),
    ("Roster 5,000 candidates: .xlsx", "readRosterXlsx", "5000", None),
    ("Roster 5,000 candidates: .xls (helper process)", "readRosterXls", "5000", None),
    ("Export 100 questions, 20 pictures (paper + answers)", "exportPaperAndAnswers", None, "libreOfficeFromHtml"),
    ("Same two documents by LibreOffice from HTML", "libreOfficeFromHtml", None, None),
    ("Export through the main window: shipped bank's arrangement paper and answers, Command5 "
     "to both document windows showing their documents whole", "exportThroughMainWindow", None, None),
    ("Filled answer sheet laid out for the document window", "layOutFilledAnswerSheet", None, None),
    ("The exported paper on its pages as PDF (另存为PDF)", "paperPagesToPdf", None, None),
    ("Exam room: 40 stations hand in at once, to the 40th record confirmed by the server",
     "BM_RoomFortyHandIns", None, None),
    ("Exam room: one progress update, station to the console's table (1 station)", "BM_RoomProgressToConsole", "1", None),
    ("Exam room: one progress update among 200 stations", "BM_RoomProgressToConsole", "200", None),
    ("Exam room: console window opened on 200 stations and 200 records", "BM_RoomConsoleLoad", "200", None),
    ("Exam room: one hand-in among 200 stations, to the console's records table", "BM_RoomHandInToConsole", "200", None),
]

SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def key(run):
    """(function name, first argument or None) of a run."""
    parts = run.get("run_name", run["name"]).split("/")
    args = [p for p in parts[1:] if ":" not in p and p not in ("real_time", "manual_time")]
    return parts[0], (args[0] if args else None)


def seconds(run):
    return run["real_time"] * SCALE[run.get("time_unit", "ns")]


def fmt_time(s):
    for unit, factor in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if s >= factor:
            v = s / factor
            return f"{v:.3g} {unit}" if v < 100 else f"{v:.0f} {unit}"
    return f"{s / 1e-9:.3g} ns"


def failed(run):
    if run.get("error_occurred") or run.get("skipped"):
        return run.get("error_message") or run.get("skip_message") or "skipped"
    return None


def main(paths):
    runs = {}
    context = None
    for path in paths:
        try:
            with open(path, encoding="utf-8") as f:
                data = json.load(f)
        except (OSError, ValueError) as e:
            print(f"<!-- {os.path.basename(path)}: {e} -->", file=sys.stderr)
            continue
        context = context or data.get("context")
        for run in data.get("benchmarks", []):
            if run.get("run_type", "iteration") == "iteration":
                runs.setdefault(key(run), run)

    used = set()
    print("| Measure | Result | Runs | Note |")
    print("|---|---:|---:|---|")

    def row(what, k, against):
        run = runs.get(k)
        used.add(k)
        if run is None:
            print(f"| {what} | not run | | |")
            return
        why = failed(run)
        if why:
            print(f"| {what} | skipped: {why} | | |")
            return
        note = ""
        if against:
            other = runs.get((against, None))
            if other is not None and not failed(other):
                ratio = seconds(run) / seconds(other)
                name = AGAINST.get(against, against)
                note = (f"{ratio:.2f} × the time of {name}" if ratio >= 1
                        else f"{1 / ratio:.0f} × faster than {name}")
        print(f"| {what} | {fmt_time(seconds(run))} | {run['iterations']} | {note} |")

    for what, name, arg, against in ROWS:
        row(what, (name, arg), against)

    mem = runs.get(("residentMemoryEveryWindowOpen", None))
    used.add(("residentMemoryEveryWindowOpen", None))
    if mem is None:
        print("| Resident memory, every window opened once | not run | | |")
    elif failed(mem):
        print(f"| Resident memory, every window opened once | skipped: {failed(mem)} | | |")
    else:
        mb = lambda kb: f"{kb / 1024:.1f} MiB"
        print(f"| Resident memory, every window opened once (VmRSS) | {mb(mem['rss_kB'])} | 1 | "
              f"{int(mem['windows'])} windows on screen ({mem.get('label', '')}); "
              f"peak {mb(mem['rss_peak_kB'])}; {mb(mem['rss_before_kB'])} before the start-up |")

    # Whatever else the programs measured, so nothing they ran is left out of the table.
    for k in sorted(runs):
        if k in used:
            continue
        run = runs[k]
        what = k[0] + (f"/{k[1]}" if k[1] else "")
        why = failed(run)
        value = f"skipped: {why}" if why else fmt_time(seconds(run))
        print(f"| other: {what} | {value} | {'' if why else run['iterations']} | |")

    if context:
        cpus = context.get("num_cpus")
        mhz = context.get("mhz_per_cpu")
        niceness = os.nice(0)
        how = f"under `nice -n {niceness}`" if niceness else "at normal priority"
        print()
        print(f"Release build (build-bench), run {how} on {cpus} cores at {mhz} MHz that other work shares, "
              f"so the times are upper bounds and vary from run to run. Times are the mean wall-clock "
              f"time of one iteration (Google Benchmark; Runs = iterations). Widgets run on Qt's "
              f"offscreen platform; the memory figure comes from a process that goes through the "
              f"program's own start-up in a copy of the staged application folder (splash and sign-in, "
              f"which close again, then the main window, the range settings, both help files and the "
              f"export's two document windows) on Xvfb when installed, and reads /proc/self/status.")

if __name__ == "__main__":
    main(sys.argv[1:])
