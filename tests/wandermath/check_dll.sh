#!/usr/bin/env bash
# Cross-builds wandermath.dll in its own build folder and checks the binary
# interface other programs load it by: a 32-bit PE file exporting exactly the
# nine undecorated names at ordinals 1 to 9 (alphabetical), stdcall functions
# with the right argument bytes, and no MinGW runtime DLLs to ship beside it.
# Usage: check_dll.sh <cmake> <generator> <source dir> <build dir> <toolchain file>
set -uo pipefail
cmake_exe=$1 generator=$2 src=$3 build=$4 toolchain=$5
objdump=i686-w64-mingw32-objdump
nm=i686-w64-mingw32-nm

fail() { echo "FAIL: $*"; exit 1; }

# Nothing of the calling build's environment may reach the cross compiler.
unset CFLAGS CPPFLAGS CXXFLAGS LDFLAGS CC CXX
mkdir -p "$build"
log=$build/check.log
if ! "$cmake_exe" --fresh -S "$src" -B "$build" -G "$generator" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" >"$log" 2>&1 \
    || ! "$cmake_exe" --build "$build" >>"$log" 2>&1; then
    cat "$log"
    fail "cross build of wandermath.dll"
fi
dll=$build/wandermath.dll
[ -f "$dll" ] || fail "no $dll"

dump=$("$objdump" -p "$dll") || fail "$objdump -p"
grep -q "file format pei-i386" <<<"$dump" || fail "not a pei-i386 file"

expected=(AdevCalc ConvertCounterPhase ConvertNTPProbeData ConvertPTPProbeData MdevCalc MtieCalc RemoveDrift RemoveOffset TdevCalc)
bytes=(28 56 52 40 28 28 12 12 28)

base=$(awk '/^Ordinal Base/ {print $3}' <<<"$dump")
[ "$base" = 1 ] || fail "ordinal base '$base', not 1"

# "[Ordinal/Name Pointer] Table": [index] name, ordinal = base + index.
mapfile -t names < <(awk '/^\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^$/ {exit}
                          on {gsub(/[\[\]]/, " "); print $1 + 1, $2}' <<<"$dump")
[ ${#names[@]} -eq 9 ] || { printf '%s\n' "${names[@]}"; fail "${#names[@]} exported names, not 9"; }
for i in "${!expected[@]}"; do
    [ "${names[$i]}" = "$((i + 1)) ${expected[$i]}" ] ||
        fail "export $((i + 1)) is '${names[$i]}', expected '${expected[$i]}' at ordinal $((i + 1))"
done
entries=$(awk '/^Export Address Table -- Ordinal Base/ {on=1; next} on && /^$/ {exit} on && /\+base/ {n++} END {print n+0}' <<<"$dump")
[ "$entries" = 9 ] || fail "$entries export address entries, not 9"

exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump")
if grep -q "@" <<<"$exports"; then fail "decorated (@) export names"; fi

if grep -iE "DLL Name: .*(libgcc|libwinpthread|libstdc\+\+)" <<<"$dump"; then
    fail "imports a MinGW runtime DLL"
fi

# The compiler decorates a stdcall function with its argument bytes.
symbols=$(find "$build" -name '*.obj' -exec "$nm" -g --defined-only {} + 2>/dev/null)
for i in "${!expected[@]}"; do
    grep -q " T _${expected[$i]}@${bytes[$i]}\$" <<<"$symbols" ||
        fail "${expected[$i]} is not a stdcall function of ${bytes[$i]} argument bytes"
done

echo "wandermath.dll: pei-i386, exports 1-9 ${expected[*]}; imports: $(grep 'DLL Name' <<<"$dump" | awk '{print $3}' | tr '\n' ' ')"
