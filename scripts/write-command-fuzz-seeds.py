#!/usr/bin/env python3
"""Writes one fuzz seed per valid control command.

Each line of engine/tests/ipc/valid_commands/*.jsonl is
[{"cmd": ..., every member}, [required members]]; its command object becomes
engine/tests/ipc/fuzz_parse_command_seeds/valid_<command>.json, one line of
compact JSON with the members in the file's order. Seeds this script wrote
before are replaced, so it can be run again whenever the files change.

    scripts/write-command-fuzz-seeds.py
"""
import json
import pathlib
import sys

REPO = pathlib.Path(__file__).resolve().parent.parent
SOURCES = REPO / "engine" / "tests" / "ipc" / "valid_commands"
SEEDS = REPO / "engine" / "tests" / "ipc" / "fuzz_parse_command_seeds"
PREFIX = "valid_"


def main() -> int:
    commands = {}
    for source in sorted(SOURCES.glob("*.jsonl")):
        for number, text in enumerate(source.read_text(encoding="utf-8").splitlines(), start=1):
            if not text.strip():
                continue
            line = json.loads(text)
            command = line[0]
            name = command["cmd"]
            if name in commands:
                print(f"{source.name}:{number}: {name} has another line already", file=sys.stderr)
                return 1
            commands[name] = json.dumps(command, ensure_ascii=False, separators=(",", ":"))
    for old in SEEDS.glob(PREFIX + "*.json"):
        old.unlink()
    for name, text in commands.items():
        seed = SEEDS / (PREFIX + name.replace(".", "_") + ".json")
        seed.write_text(text + "\n", encoding="utf-8")
    print(f"wrote {len(commands)} seeds to {SEEDS.relative_to(REPO)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
