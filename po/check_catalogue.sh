#!/usr/bin/env bash
# Every text the front ends look up with tr("...") has its English in
# po/en.po, and no entry there is left untranslated: a line added to the
# window or the CLI without its English fails here, before anyone reads it
# in Chinese under an English locale.
# Usage: po/check_catalogue.sh SOURCE_DIR WORK_DIR
set -euo pipefail
sources=$1
work=$2
mkdir -p "$work"
cd "$sources"
mapfile -t files < <(ls cli/*.cpp ui/*.cpp words/*.cpp)
xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=tr \
    -o "$work/front-ends.pot" "${files[@]}"
# The "not used" warnings name the result and skin texts, which are no tr()
# literals; their own tests check those.
if ! msgcmp po/en.po "$work/front-ends.pot" 2> "$work/msgcmp.txt"; then
    grep -v "this message is not used" "$work/msgcmp.txt" >&2
    exit 1
fi
untranslated=$(msgattrib --untranslated --no-obsolete po/en.po | grep -c '^msgid ' || true)
if [ "$untranslated" -gt 1 ]; then # the header is one
    echo "po/en.po has $((untranslated - 1)) entries without a translation:" >&2
    msgattrib --untranslated --no-obsolete po/en.po >&2
    exit 1
fi
echo "every tr() text of cli/, ui/ and words/ has its English"
