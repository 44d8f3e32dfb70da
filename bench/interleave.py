#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Times commands interleaved: round after round, each command once a round,
so that a change of the machine's load during the run weighs on every
command alike.

interleave.py --out FILE.json [--rounds N] [--warmup N] [--prepare CMD]
              NAME=COMMAND ...

Each run goes through `/usr/bin/time -v` (wall time and peak resident
memory); `--prepare` runs before every run (the cold runs drop the page
cache there). Writes per command the times of the runs, their median and the
largest peak memory in KiB, and prints a line per run.
"""
import argparse
import json
import re
import statistics
import subprocess
import sys
import time


def run(command, prepare):
    if prepare:
        subprocess.run(["bash", "-c", prepare], check=True)
    start = time.monotonic()
    done = subprocess.run(["/usr/bin/time", "-v", "bash", "-c", command],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.monotonic() - start
    if done.returncode not in (0, 3):  # 3: kelvanor-scan at its folder limit
        sys.exit(f"failed ({done.returncode}): {command}\n{done.stderr[-2000:]}")
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr)
    return seconds, int(peak.group(1)) if peak else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--warmup", type=int, default=0)
    parser.add_argument("--prepare", default="")
    parser.add_argument("commands", nargs="+")
    args = parser.parse_args()
    commands = []
    for item in args.commands:
        name, _, command = item.partition("=")
        commands.append((name, command))

    for _ in range(args.warmup):
        for _, command in commands:
            run(command, args.prepare)
    results = {name: {"command": command, "times": [], "peak_kib": 0} for name, command in commands}
    for round_number in range(1, args.rounds + 1):
        for name, command in commands:
            seconds, peak = run(command, args.prepare)
            result = results[name]
            result["times"].append(seconds)
            result["peak_kib"] = max(result["peak_kib"], peak)
            print(f"round {round_number}: {name:<18} {seconds:8.3f} s {peak:9d} KiB", flush=True)
    for result in results.values():
        result["median"] = statistics.median(result["times"])
    with open(args.out, "w") as out:
        json.dump(results, out, indent=1)


if __name__ == "__main__":
    main()
