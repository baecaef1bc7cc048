#!/usr/bin/env python3
"""Adds the executions of a `make fuzz` run to the table in tests/fuzz/README.md.

    add_fuzz_executions.py <build>/tests/fuzz/last_run.txt tests/fuzz/README.md

Each line of the run's file is "<target> <executions>" for a target that ran without failure;
its row gets the executions added, today's date and the tree's commit.
"""
import datetime
import re
import subprocess
import sys

ROW = re.compile(r"^\| *([A-Za-z0-9_]+) *\| *([0-9,]+) *\| *([^|]*?) *\| *([^|]*?) *\|$")
HEADER = "| Target | Executions | Last run | Commit |"


def main(run_file, readme):
    with open(run_file) as f:
        runs = [line.split() for line in f if line.strip()]
    if not runs:
        return
    with open(readme) as f:
        lines = f.read().split("\n")
    start = lines.index(HEADER)
    end = start + 2  # past the header and its rule
    rows = {}
    while end < len(lines) and ROW.match(lines[end]):
        name, executions, date, commit = ROW.match(lines[end]).groups()
        rows[name] = [int(executions.replace(",", "")), date, commit]
        end += 1

    today = datetime.datetime.now(datetime.timezone.utc).date().isoformat()
    commit = subprocess.run(["git", "rev-parse", "--short", "HEAD"], capture_output=True,
                            text=True, cwd=sys.path[0]).stdout.strip() or "?"
    for name, executions in runs:
        row = rows.setdefault(name, [0, "", ""])
        row[0] += int(executions)
        row[1], row[2] = today, commit
        print(f"{name}: {row[0]:,} executions in all")

    table = [f"| {name} | {row[0]:,} | {row[1]} | {row[2]} |" for name, row in sorted(rows.items())]
    lines[start + 2:end] = table
    with open(readme, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
