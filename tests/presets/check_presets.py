#!/usr/bin/env python3
"""Checks which configure presets stop the build on a warning.

  check_presets.py <CMakePresets.json>

The presets CI builds (debug, asan, tsan, fuzz) turn QV_WERROR on; the
release preset, which the run and bench scripts and users build, must not,
so that a newer compiler's warning never stops it.
"""
import json
import sys

STOP_ON_WARNINGS = ["debug", "asan", "tsan", "fuzz"]
NEVER_STOP = ["release"]


def cache_variables(presets, name):
    preset = presets[name]
    inherits = preset.get("inherits", [])
    if isinstance(inherits, str):
        inherits = [inherits]
    values = {}
    # Earlier parents win over later ones, the preset's own over all.
    for parent in reversed(inherits):
        values.update(cache_variables(presets, parent))
    values.update(preset.get("cacheVariables", {}))
    return values


def werror(presets, name):
    value = cache_variables(presets, name).get("QV_WERROR", "OFF")
    if isinstance(value, dict):
        value = value.get("value", "OFF")
    return str(value).upper() in ("ON", "TRUE", "1", "YES")


def main():
    with open(sys.argv[1], encoding="utf-8") as file:
        presets = {p["name"]: p for p in json.load(file)["configurePresets"]}
    failures = [f"{name}: QV_WERROR should be on" for name in STOP_ON_WARNINGS if not werror(presets, name)]
    failures += [f"{name}: QV_WERROR should be off" for name in NEVER_STOP if werror(presets, name)]
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
