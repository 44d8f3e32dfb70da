#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Times commands interleaved: round after round, each command once a round,
so that a change of the machine's load during the run weighs on every
command alike; every other round takes them in the reverse order, so that
no command always follows the same one.

interleave.py --out FILE.json [--rounds N] [--warmup N] [--prepare CMD]
              [--prepare-for NAME=CMD ...] NAME=COMMAND ...

Each run goes through `/usr/bin/time -v` (wall time and peak resident
memory); `--prepare` runs before every run (the cold runs drop the page
cache there), `--prepare-for` instead of it before every run of the command
NAME (a fresh copy of what the command works on); neither is timed. Writes
per command the times of the runs, their median, the largest peak memory in
KiB and the machine's load (the 1-minute load average as each run started),
and prints a line per run.
"""
import argparse
import json
import re
import shlex
import statistics
import subprocess
import sys
import time


def run(command, prepare):
    if prepare:
        subprocess.run(["bash", "-c", prepare], check=True)
    # A command without redirections or lists runs on its own, not under a
    # shell, whose memory would count as the command's least peak.
    argv = ["bash", "-c", command] if re.search(r"[|&;<>]", command) else shlex.split(command)
    start = time.monotonic()
    done = subprocess.run(["/usr/bin/time", "-v"] + argv,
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
    parser.add_argument("--prepare-for", action="append", default=[])
    parser.add_argument("commands", nargs="+")
    args = parser.parse_args()
    commands = []
    for item in args.commands:
        name, _, command = item.partition("=")
        commands.append((name, command))
    prepare = {name: args.prepare for name, _ in commands}
    for item in args.prepare_for:
        name, _, command = item.partition("=")
        if name not in prepare:
            sys.exit(f"--prepare-for names no command: {name}")
        prepare[name] = command

    for _ in range(args.warmup):
        for name, command in commands:
            run(command, prepare[name])
    results = {name: {"command": command, "times": [], "loads": [], "peak_kib": 0}
               for name, command in commands}
    for round_number in range(1, args.rounds + 1):
        order = commands if round_number % 2 else list(reversed(commands))
        for name, command in order:
            load = float(open("/proc/loadavg").read().split()[0])
            seconds, peak = run(command, prepare[name])
            result = results[name]
            result["times"].append(seconds)
            result["loads"].append(load)
            result["peak_kib"] = max(result["peak_kib"], peak)
            print(f"round {round_number}: {name:<18} {seconds:8.3f} s {peak:9d} KiB"
                  f"  load {load:5.2f}", flush=True)
    for result in results.values():
        result["median"] = statistics.median(result["times"])
    with open(args.out, "w") as out:
        json.dump(results, out, indent=1)


if __name__ == "__main__":
    main()
