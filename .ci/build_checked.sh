# Sourced by the CI scripts that build Peltrak and its tests with a checking option
# (a sanitizer) in a build folder of their own.
#
#   build_checked FOLDER CMAKE_OPTION
#
# g++ by default: .ci/run installs it, and its sanitizer runtimes come with it; CXX
# chooses another compiler (CXX=clang++).
build_checked() {
  local build="$1" option="$2" generator=()
  if [ -z "${CXX:-}" ]; then
    if command -v g++ >/dev/null 2>&1; then CXX=g++; else CXX=clang++; fi
  fi
  command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
  cmake -S . -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER="$CXX" \
    -DCMAKE_BUILD_TYPE=Debug "-D$option=ON"
  cmake --build "$build" -j"$(nproc)"
}
