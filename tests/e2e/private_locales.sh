# Sourced by the end-to-end tests that run the binary in a clean environment (`env -i`),
# under private UTF-8 locales made for the test: Wine chooses its code pages from the
# locale, and a cross-built binary's emulator needs its WINE* settings passed in.

# Makes LOCALE.UTF-8 in folder $1 for each LOCALE after it, or ends the test as skipped
# (77) when the locale's source is not installed.
make_locales() {
  local dir=$1 locale
  shift
  mkdir -p "$dir"
  for locale in "$@"; do
    localedef -i "$locale" -f UTF-8 "$dir/$locale.UTF-8" >/dev/null 2>&1 ||
      { echo "no $locale locale source here: skipped"; exit 77; }
  done
}

# Appends the WINE* variables of this environment, as NAME=VALUE words, to the array named $1.
add_wine_variables() {
  local -n words=$1
  local name
  while IFS= read -r name; do words+=("$name=${!name}"); done < <(compgen -e | grep '^WINE')
}
