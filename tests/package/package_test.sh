#!/usr/bin/env bash
# The Debian package as a packager and an administrator meet it: built by cpack from the normal
# build, checked by lintian (no error, no warning), its dependencies resolvable by apt, installed
# into a throw-away root with dpkg, used there (probix --version, probix list, man -w probix), its
# export timer enabled and its state and metrics written as the timer would, then purged, leaving
# nothing behind; the export's sandbox as systemd-analyze rates it.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/../lib.sh"
needs cpack lintian dpkg dpkg-deb apt-get man
start_work

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/probix4420_*.deb)
version=$(dpkg-deb -f "$deb" Version)

lintian "$deb" >"$work/lintian.log" 2>&1 || true
if grep -E '^[EW]: ' "$work/lintian.log"; then fail "lintian reports the lines above"; fi

depends=$(dpkg-deb -f "$deb" Depends)
for runtime in libpci3 libkmod2 pci.ids libqt6widgets6; do
    [[ $depends == *"$runtime"* ]] || fail "Depends lacks $runtime: $depends"
done
# Every dependency can be met from the machine's sources (nothing is installed).
apt-get -s install "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get cannot resolve the package"; }

# The installed policy names the helper where the package puts it, which is where the installed
# program runs it from: beside its own folder.
mkdir "$work/files" && dpkg-deb -x "$deb" "$work/files"
policy=$work/files/usr/share/polkit-1/actions/org.talvo.probix4420.policy
[ -f "$policy" ] || fail "the package holds no polkit policy"
exec_paths=$(sed -n 's|.*<annotate key="org.freedesktop.policykit.exec.path">\(.*\)</annotate>.*|\1|p' "$policy" | tr '\n' ' ')
[ "$exec_paths" = "/usr/libexec/probix4420/probix4420-change /usr/libexec/probix4420/probix4420-test " ] ||
    fail "the policy's exec.paths are $exec_paths"
for exec_path in $exec_paths; do
    [ -x "$work/files$exec_path" ] || fail "the package holds no helper at $exec_path"
    [ "$(realpath -m "$work/files/usr/bin/../libexec/probix4420/$(basename "$exec_path")")" = "$work/files$exec_path" ] ||
        fail "the program would run another helper than the policy names"
done
[ "$(stat -c %a "$policy")" = 644 ] || fail "the policy's mode is $(stat -c %a "$policy")"

exposure="(not rated: no systemd-analyze)"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
# What a system has before the package: the folders an enabled timer and the node exporter use.
mkdir -p "$root/etc/systemd/system/timers.target.wants" "$root/var/lib/prometheus/node-exporter"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
before=$(cd "$root" && find . | sort)
dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless --log=/dev/null -i "$deb" >/dev/null 2>&1 \
    || fail "dpkg -i"

export PATH=$root/usr/bin:$PATH
[ "$(probix --version)" = "probix $version" ] || fail "probix --version says $(probix --version)"
[ "$(prefixctl --version)" = "prefixctl $version" ] || fail "prefixctl --version"
[ "$(Probix4420 --version)" = "Probix4420 $version" ] || fail "Probix4420 --version"
PROBIX_PREFIX=$work/machine probix --lab list | grep -q "VNL4420" || fail "probix --lab list"
# Installed, the programs show this machine's adapters unless told otherwise.
[ "$(PROBIX_PREFIX=$work/host probix list)" = "$(PROBIX_PREFIX=$work/host probix --host list)" ] ||
    fail "an installed probix does not default to this machine's adapters"
[ "$(MANPATH=$root/usr/share/man man -w probix)" = "$root/usr/share/man/man1/probix.1.gz" ] \
    || fail "man -w probix"
zcat "$root/usr/share/man/man1/probix.1.gz" | grep -q "Probix4420 $version" \
    || fail "the man page does not carry the version $version"

# As an administrator and the timer leave it: enabled, with its state and its metrics.
ln -s /lib/systemd/system/probix-export.timer "$root/etc/systemd/system/timers.target.wants/"
mkdir -p "$root/var/lib/probix4420/host" && echo state >"$root/var/lib/probix4420/host/x"
echo 'probix_link_up 1' >"$root/var/lib/prometheus/node-exporter/probix.prom"
dpkg --root="$root" --force-not-root --force-depends --force-script-chrootless --log=/dev/null -P probix4420 >/dev/null \
    || fail "dpkg -P"
after=$(cd "$root" && find . -not -path './var/lib/dpkg/*' | sort)
expected=$(echo "$before" | grep -v '^\./var/lib/dpkg/.' )
[ "$after" = "$expected" ] || { diff <(echo "$expected") <(echo "$after"); fail "files left behind"; }
if command -v systemd-analyze >/dev/null; then
    exposure=
    # Both units sandboxed: the export reads, the apply unit changes interfaces and nothing else.
    for unit in probix-export.service probix-apply@.service; do
        rated=$(systemd-analyze security --offline=yes "$work/files/usr/lib/systemd/system/$unit" 2>/dev/null |
            sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
        awk -v e="$rated" 'BEGIN { exit !(e != "" && e <= 2.0) }' || fail "$unit's exposure is $rated (more than 2.0)"
        exposure+="$unit $rated "
    done
fi
echo "package $deb: lintian clean, installed, used, enabled and purged to nothing; exposure $exposure"
