#!/usr/bin/env bash
# The native library makes exactly the nine functions visible.
# Usage: check_exports.sh <libwandermath.so>
set -uo pipefail
lib=$1
expected="AdevCalc ConvertCounterPhase ConvertNTPProbeData ConvertPTPProbeData MdevCalc MtieCalc RemoveDrift RemoveOffset TdevCalc"
actual=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
    echo "FAIL: $lib exports: $actual"
    echo "      expected:     $expected"
    exit 1
fi
# Each is a function.
types=$(nm -D --defined-only "$lib" | awk '{print $2}' | sort -u | tr '\n' ' ')
[ "$types" = "T " ] || { echo "FAIL: symbol types '$types', expected only T"; exit 1; }
echo "exports: $actual"
