#!/usr/bin/env bash
# Runs a scenario as run_scenario.sh does and stores what came out as its expected
# console, stderr, status and after/ files. Read every stored file before committing
# it: a recorded result is only as right as the review it gets.
#
#   record_scenario.sh BINARY SCENARIO_DIR
#
# It records with the native binary; Windows runs compare against the same files.
set -u
binary=$(realpath "$1")
scenario=$(cd "$2" && pwd) || { echo "no scenario folder: $2"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/peltrak-rec.XXXXXX")
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
[ -d "$scenario/before" ] && cp -a "$scenario/before/." "$work/"
if [ -f "$scenario/setup.sh" ]; then
  (cd "$work" && bash "$scenario/setup.sh") || { echo "setup failed"; exit 1; }
fi
args=()
[ -s "$scenario/args" ] && mapfile -t args < "$scenario/args"
environment=(LC_ALL=C PATH=/usr/bin:/bin)
if [ -f "$scenario/env" ]; then
  while IFS= read -r line; do environment+=("${line//@DIR@/$work}"); done < "$scenario/env"
fi
(cd "$work" && env -i "${environment[@]}" "$binary" "${args[@]}" \
  > "$scenario/console" 2> "$scenario/stderr")
echo $? > "$scenario/status"
rm -rf "$scenario/after"
mkdir -p "$scenario/after"
(cd "$work" && find . -type f -print0 | xargs -0 -r cp --parents -a -t "$scenario/after")
echo "recorded $(basename "$scenario"): status $(cat "$scenario/status")"
[ -s "$scenario/stderr" ] && { echo "standard error:"; cat -v "$scenario/stderr"; }
exit 0
