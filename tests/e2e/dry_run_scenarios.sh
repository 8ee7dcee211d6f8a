#!/usr/bin/env bash
# Runs every end-to-end scenario once more as a dry run ("-n" put in as argument 2, which
# the program takes out before it reads the rest) and checks that it changes nothing in
# the folder, byte for byte and bit for bit, that its standard output is the real run's
# (where no decoder adds its own output), and that it lists exactly the files the real
# run leaves new or changed (where a decoder runs, the files it makes come on top), each
# with the number of lines the real run wrote.
#
#   dry_run_scenarios.sh BINARY FIXTURES_DIR
set -u
export LC_ALL=C  # names are bytes here
binary=$(realpath "$1")
fixtures=$(cd "$2" && pwd) || { echo "no fixtures folder: $2"; exit 1; }
failed=0
checked=0

# Every entry below the current folder with its mode, size and digest, one a line.
snapshot() {
  find . -mindepth 1 -printf '%p %m %s %y\n' | sort
  find . -type f -print0 | sort -z | xargs -0 -r sha256sum
}

# The line feeds in a file.
lines_of() { tr -cd '\n' < "$1" | wc -c; }

for scenario in "$fixtures"/*/; do
  scenario=${scenario%/}
  name=$(basename "$scenario")
  args=()
  [ -s "$scenario/args" ] && mapfile -t args < "$scenario/args"
  # The usage screen and the version have no job to look at, and a scenario that is a dry
  # run already has no real run to compare with.
  if [ "${#args[@]}" -eq 0 ] || [[ "${args[0]}" == /[?hH]* || "${args[0]}" == -* ]]; then
    continue
  fi
  if printf '%s\n' "${args[@]}" | grep -qxE -- '-n|--dry-run'; then
    continue
  fi
  work=$(mktemp -d "${TMPDIR:-/tmp}/peltrak-dry.XXXXXX")
  [ -d "$scenario/before" ] && cp -a "$scenario/before/." "$work/"
  if [ -f "$scenario/setup.sh" ]; then
    (cd "$work" && bash "$scenario/setup.sh") || { echo "$name: setup failed"; failed=1; continue; }
  fi
  environment=(LC_ALL=C PATH=/usr/bin:/bin)
  if [ -f "$scenario/env" ]; then
    while IFS= read -r line; do environment+=("${line//@DIR@/$work}"); done < "$scenario/env"
  fi
  dry_args=("${args[0]}" -n "${args[@]:1}")
  before=$(cd "$work" && snapshot)
  (cd "$work" && env -i "${environment[@]}" "$binary" "${dry_args[@]}" > "$work.out" 2> "$work.err")
  after=$(cd "$work" && snapshot)
  bad=0
  if [ "$before" != "$after" ]; then
    echo "$name: the dry run changed the folder:"
    diff <(echo "$before") <(echo "$after") | head -20
    bad=1
  fi
  if [[ " ${args[*]} " != *" /i "* && " ${args[*]} " != *" -i "* ]] &&
     ! cmp -s "$work.out" "$scenario/console"; then
    echo "$name: the dry run's standard output is not the real run's"
    bad=1
  fi
  # What the real run left new or changed, against what the dry run listed.
  listed=$(sed -n -e 's/^peltrak: dry run: would write \(.*\) ([0-9]* lines)$/\1/p' \
                  -e 's/^peltrak: dry run: would rename .* to \(.*\)$/\1/p' "$work.err" |
           grep -v '^/' | sed 's|^\./||' | sort -u)
  changed=$(cd "$scenario/after" 2>/dev/null && find . -type f | sed 's|^\./||' | sort |
            while IFS= read -r file; do
              cmp -s "$scenario/after/$file" "$scenario/before/$file" 2>/dev/null || echo "$file"
            done)
  if [[ " ${args[*]} " == *" /i "* || " ${args[*]} " == *" -i "* ]]; then
    changed=$(comm -12 <(echo "$listed") <(echo "$changed"))  # the decoder's files aside
  fi
  # A real run abandoned for a failure that only a real write meets (a full disk) leaves no
  # file of its own; its dry run cannot foresee that failure and lists what it would write.
  if grep -q 'nothing was changed: the files this run made are removed' "$scenario/stderr"; then
    changed=$listed
  fi
  if [ "$listed" != "$changed" ]; then
    echo "$name: the dry run lists other files than the real run makes (listed, then made):"
    diff <(echo "$listed") <(echo "$changed")
    bad=1
  fi
  while IFS= read -r entry; do
    [ -n "$entry" ] || continue
    file=${entry% (*}
    count=${entry##* (}
    count=${count%% lines)}
    if [ -f "$scenario/after/$file" ] && [ "$(lines_of "$scenario/after/$file")" != "$count" ]; then
      echo "$name: the dry run says $file has $count lines; the real run wrote $(lines_of "$scenario/after/$file")"
      bad=1
    fi
  done < <(sed -n 's/^peltrak: dry run: would write \(.* ([0-9]* lines)\)$/\1/p' "$work.err")
  chmod -R u+rwx "$work" 2>/dev/null
  rm -rf "$work" "$work.out" "$work.err"
  [ "$bad" = 0 ] && checked=$((checked + 1))
  [ "$bad" = 0 ] || failed=1
done
echo "dry runs: $checked scenarios checked"
exit "$failed"
