#!/usr/bin/env bash
# The lab's recursive resolvers, checked against the real servers, then their
# teardown checked from outside:
#   lab/tests/recursive_fixture.sh BUILD_DIR
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mark="$(mktemp)"
trap 'rm -f "$mark"' EXIT

# The lab's scratch folder is named in the unbound and knot command lines, so
# it finds whatever of this lab outlived it.
status=0
# shellcheck disable=SC2016 # expanded by the command inside the lab
"$here/../lab.sh" --build "$1" --recursive "5/0 5/250 25/0/view=lab-west 5/0/redirect silent" \
    -- bash -c 'echo "$VANTORO_LAB_DIR" >"$1" && /usr/bin/python3 "$2"' checks "$mark" \
    "$here/recursive_checks.py" || status=$?
[ "$status" -ne 77 ] || exit 77
lab_dir="$(cat "$mark")"
if [ -z "$lab_dir" ]; then
    echo "FAIL: the lab did not start its command" >&2
    exit 1
fi
if [ -e "$lab_dir" ]; then
    echo "FAIL: $lab_dir is still there" >&2
    status=1
fi
if pgrep -af -- "$lab_dir/" >&2; then
    echo "FAIL: processes of the lab outlived it" >&2
    status=1
fi
exit "$status"
