#!/usr/bin/env bash
# package_test.sh <build folder>: the Debian package as a school installs it, and as its users
# attack it. In a sandbox of this test's own (a private mount namespace, an overlay over / whose
# changes live in a tmpfs, and a chroot into it), root installs the package; a second account,
# placed in the tolvane group as earlier versions had every user, plants links in the state folder
# to /etc/shadow and to the program; root installs the package again. /etc/shadow and
# /opt/tolvane/tolvane must be unchanged (owner, group, mode, bytes), the account out of the group,
# and a student's account must be able to hand in and nothing more.
# (With the earlier postinst, the second installation made /etc/shadow 660 root:tolvane.)
set -euo pipefail

skip() {
    echo "SKIPPED: $*"
    exit 77
}

if [ "${1:-}" = "--in-namespace" ]; then
    deb=$2
    work=$3
    mkdir -p "$work/layer"
    mount -t tmpfs tmpfs "$work/layer"
    mkdir -p "$work/layer/upper" "$work/layer/work" "$work/root"
    mount -t overlay overlay -o "lowerdir=/,upperdir=$work/layer/upper,workdir=$work/layer/work" "$work/root" \
        || { echo "no overlay over / here"; exit 77; }
    for d in proc sys dev; do
        mount --rbind "/$d" "$work/root/$d"
    done
    mount -t tmpfs tmpfs "$work/root/tmp"
    cp "$deb" "$work/root/tmp/tolvane.deb"
    cp "$0" "$work/root/tmp/package_test.sh"
    exec chroot "$work/root" /bin/bash /tmp/package_test.sh --in-sandbox
fi

if [ "${1:-}" = "--in-sandbox" ]; then
    export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin
    state=/var/lib/tolvane
    fails=0
    fail() {
        echo "FAILED: $*"
        fails=$((fails + 1))
    }
    # Owner, group, mode and bytes of a file.
    identity() { echo "$(stat -c '%U:%G %a' "$1") $(sha256sum <"$1" | cut -d' ' -f1)"; }
    piece() { printf '%s%s:%s' "$1" "$(printf '%s' "$2" | wc -c | tr -d ' ')" "$2"; }
    as() { local who=$1; shift; setpriv --reuid "$who" --regid "$who" --init-groups "$@"; }

    # Left over from the machine the sandbox was made of.
    dpkg -P tolvane >/dev/null 2>&1 || true
    getent passwd mallory >/dev/null || useradd --no-create-home --shell /bin/sh mallory
    getent passwd student >/dev/null || useradd --no-create-home --shell /bin/sh student
    shadow_before=$(identity /etc/shadow)

    # 1. Installed with the administrator code answered at the debconf question.
    printf 'tolvane tolvane/admin-code password boss\ntolvane tolvane/admin-code-again password boss\n' \
        | debconf-set-selections
    dpkg -i /tmp/tolvane.deb >/tmp/install1.log 2>&1 || { cat /tmp/install1.log; fail "first installation"; }
    [ "$(stat -c '%U:%G %a' /opt/tolvane/tolvane-store)" = "root:tolvane 2755" ] \
        || fail "tolvane-store is $(stat -c '%U:%G %a' /opt/tolvane/tolvane-store)"
    [ "$(stat -c '%U:%G %a' $state)" = "root:tolvane 2770" ] || fail "the state folder is $(stat -c '%U:%G %a' $state)"
    for reader in tolvane-roster xlsread; do
        [ "$(stat -c '%a' /opt/tolvane/$reader)" = "711" ] || fail "$reader is $(stat -c '%a' /opt/tolvane/$reader)"
    done
    [ "$(cat /opt/tolvane/tolvane-store.conf)" = "$state" ] || fail "the helper's configuration"
    find /opt/tolvane -type l | grep -q . && fail "links in /opt/tolvane: $(find /opt/tolvane -type l)"
    head -c 10 "$state/Tolvane考试系统.dat" | grep -q '^\$argon2id' || fail "no administrator code from the debconf question"
    grep -rqs boss /var/cache/debconf/ && fail "debconf kept the administrator code"
    program_before=$(identity /opt/tolvane/tolvane)

    # 2. A second account, in the group as earlier versions had every user, plants links.
    usermod -aG tolvane mallory
    as mallory sh -c "
        ln -s /etc/shadow $state/a
        ln -s /opt/tolvane/tolvane $state/b
        rm -f '$state/Tolvane考试记录.dat'; ln -s /etc/shadow '$state/Tolvane考试记录.dat'
        ln -s /opt/tolvane/tolvane '$state/Tolvane考试范围设置.dat'
        mkdir $state/sub && ln -s /etc/shadow $state/sub/c" || fail "the second account could not plant its links"

    # 3. Installed again.
    dpkg -i /tmp/tolvane.deb >/tmp/install2.log 2>&1 || { cat /tmp/install2.log; fail "second installation"; }
    [ "$(identity /etc/shadow)" = "$shadow_before" ] || fail "/etc/shadow changed: $(identity /etc/shadow)"
    [ "$(identity /opt/tolvane/tolvane)" = "$program_before" ] || fail "/opt/tolvane/tolvane changed: $(identity /opt/tolvane/tolvane)"
    [ -z "$(getent group tolvane | cut -d: -f4)" ] || fail "the group kept its members: $(getent group tolvane)"

    # 4. A student's account: hands in through the helper (the planted link at the records file's
    # name is replaced, not written through), and reaches nothing else.
    record=""
    for f in 0 "2006-3-5 9:05:03" 110101 考生 C1车型 90% 90 100 100 0:30:1; do
        record+=$(piece f "$(printf '%s' "$f" | iconv -f UTF-8 -t GB18030)")
    done
    answer=$(printf '%s' "$record" | as student /opt/tolvane/tolvane-store add-record) || true
    [ "$answer" = "$(printf 'TOLVANE-STORE 1\nK0:')" ] || fail "a student's hand-in: $answer"
    [ -L "$state/Tolvane考试记录.dat" ] && fail "the records file is still a link"
    [ "$(identity /etc/shadow)" = "$shadow_before" ] || fail "/etc/shadow changed by a hand-in"
    as student cat "$state/Tolvane考试记录.dat" >/dev/null 2>&1 && fail "the student read the records"
    as student cat "$state/Tolvane考试系统.dat" >/dev/null 2>&1 && fail "the student read the code's hash"
    as student touch "$state/x" 2>/dev/null && fail "the student wrote the state folder"
    answer=$(as student /opt/tolvane/tolvane-store read-records </dev/null) || true
    case "$answer" in *"6:denied"*) ;; *) fail "records read without the code: $answer" ;; esac
    answer=$(piece c boss | as student /opt/tolvane/tolvane-store read-records) || true
    case "$answer" in *110101*) ;; *) fail "records not read with the code: $answer" ;; esac

    # 5. The administrator code: root alone sets it with tolvane-admin-code.
    printf 'new code\nnew code\n' | as student /usr/sbin/tolvane-admin-code >/dev/null 2>&1 && fail "a student set the code"
    printf 'new code\nnew code\n' | tolvane-admin-code >/dev/null || fail "root could not set the code"
    answer=$(piece c "new code" | as student /opt/tolvane/tolvane-store check-code) || true
    case "$answer" in *K0:) ;; *) fail "the new code does not sign in: $answer" ;; esac
    printf 'one\ntwo\n' | tolvane-admin-code >/dev/null 2>&1 && fail "two different codes were taken"

    # 6. Purged: the state and the helper's setting go, the links with them, never what they point at.
    dpkg -P tolvane >/tmp/purge.log 2>&1 || { cat /tmp/purge.log; fail "purge"; }
    [ -e $state ] && fail "the state folder stayed"
    dpkg-statoverride --list /opt/tolvane/tolvane-store >/dev/null 2>&1 && fail "the helper's setting stayed"
    [ "$(identity /etc/shadow)" = "$shadow_before" ] || fail "/etc/shadow changed by the purge"

    if [ "$fails" -gt 0 ]; then
        exit 1
    fi
    echo "package installed twice over planted links: /etc/shadow and the program unchanged"
    exit 0
fi

build=${1:?usage: package_test.sh <build folder>}
build=$(realpath "$build")
[ "$(id -u)" -eq 0 ] || skip "needs root, for a mount namespace and a chroot of its own"
for tool in cpack unshare chroot dpkg debconf-set-selections setpriv useradd; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
unshare -m true 2>/dev/null || skip "no mount namespace permitted here"

work=$(mktemp -d /tmp/tolvane-package-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target stage >"$work/stage.log" 2>&1 || { cat "$work/stage.log"; exit 1; }
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) \
    || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/package/tolvane_*.deb)
unshare -m --propagation private -- "$0" --in-namespace "$deb" "$work"
