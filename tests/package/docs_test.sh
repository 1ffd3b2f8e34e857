#!/usr/bin/env bash
# What ships beside the programs, checked by the tools that read it: the man pages (man
# --warnings, lexgrog), the AppStream data (appstreamcli), the desktop file
# (desktop-file-validate, without hints), the export's systemd units (systemd-analyze verify)
# and the bash completion, driven through an interactive bash as a user's Tab is.
# Usage: docs_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
source "$source_dir/tests/lib.sh"
needs man lexgrog appstreamcli desktop-file-validate systemd-analyze
start_work
version=$("$build/bin/probix" --version | cut -d' ' -f2)

for page in probix.1 Probix4420.1 prefixctl.8 HaltDrv.8; do
    file=$build/packaging/man/$page
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
    lexgrog "$file" >/dev/null || fail "$page: lexgrog finds no NAME"
    grep -q "Probix4420 $version" "$file" || fail "$page does not carry the version $version"
    for section in SYNOPSIS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
        grep -q "^\.SH \"\?$section" "$file" || fail "$page has no $section"
    done
done
# Every command and option of probix is in its page.
for word in list show diag params set export --json --watch --tests --repeat --until-stopped \
    --prometheus PROBIX_PREFIX PROBIX_HARDWARE PROBIX_HOST_VIRTUAL PROBIX_TIME_SCALE PROBIX_TRACE; do
    grep -q -- "${word//-/\\\\-}" "$build/packaging/man/probix.1" || fail "probix.1 lacks $word"
done

appstreamcli validate --no-net "$build/packaging/probix4420.metainfo.xml" >"$work/as.log" 2>&1 \
    || { cat "$work/as.log"; fail "appstreamcli"; }
grep -q "<release version=\"$version\"" "$build/packaging/probix4420.metainfo.xml" \
    || fail "the metainfo does not carry the version $version"
# A URL there is checked by a validation with network checks: none is carried that does not exist.
if grep -n 'https\?://' "$build/packaging/probix4420.metainfo.xml"; then
    fail "the metainfo carries the URLs above"
fi
hints=$(desktop-file-validate "$source_dir/src/resources/probix4420.desktop" 2>&1)
[ -z "$hints" ] || fail "desktop file: $hints"

# The units name /usr/bin/probix, which the package installs; a stand-in lets verify run here.
mkdir -p "$work/units"
sed "s|/usr/bin/probix|$build/bin/probix|" "$source_dir/packaging/systemd/probix-export.service" \
    >"$work/units/probix-export.service"
cp "$source_dir/packaging/systemd/probix-export.timer" "$work/units/"
systemd-analyze verify --man=no "$work/units/probix-export.timer" \
    "$work/units/probix-export.service" >"$work/sd.log" 2>&1 || { cat "$work/sd.log"; fail "systemd-analyze"; }

# Completion through an interactive bash: the program answers what may follow.
export PROBIX_PREFIX=$work/machine
complete_line() { # LINE -> the replies, one a line
    PATH=$build/bin:$PATH bash --norc -i -c '
        source "$0"
        complete -p probix prefixctl >/dev/null || exit 3
        line=$1
        COMP_LINE=$line COMP_POINT=${#line}
        read -r -a COMP_WORDS <<<"$line"
        [[ $line == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _probix4420_complete
        printf "%s\n" "${COMPREPLY[@]}"' \
        "$source_dir/packaging/bash-completion/probix4420.bash" "$1" 2>/dev/null
}
expect() { # LINE WORD...: each WORD is among the replies
    local line=$1 replies
    shift
    replies=$(complete_line "$line")
    for word in "$@"; do
        grep -qxF -- "$word" <<<"$replies" || fail "completing '$line' gave: $replies (no $word)"
    done
}
expect "probix " list show diag params set export
expect "probix show --" --json --watch
expect "probix diag " 0 1 2 00:1D:9A:44:20:01
expect "probix diag 0 --tests register,ee" register,eeprom
expect "probix set 0 " DuplexMode= NetworkAddress=
expect "prefixctl init --lab " default empty host
expect "prefixctl r" reg
[ -z "$(complete_line "probix list --json ")" ] || fail "list takes nothing more"
# Readline replaces only what follows the last = or : of the word.
expect "probix set 0 DuplexMode=" 1 6 "Auto\\ Negotiation"
expect "probix diag 00:1D:9A:44:20:0" 01 02
echo "man pages, metainfo, desktop file, units and completion pass their tools"
