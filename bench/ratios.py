#!/usr/bin/env python3
# Runs vorn_bench (path first, then any benchmark flags) with 5 repetitions
# and prints each benchmark's median in microseconds and as a ratio to the
# median of BM_Memcpy (one frame) of the same run.
import json
import subprocess
import sys

bench = sys.argv[1] if len(sys.argv) > 1 else "build/vorn_bench"
flags = ["--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
         "--benchmark_format=json"] + sys.argv[2:]
report = json.loads(subprocess.run([bench] + flags, check=True, capture_output=True, text=True).stdout)
medians = {b["run_name"]: b["cpu_time"] / 1000.0 if b["time_unit"] == "ns" else b["cpu_time"]
           for b in report["benchmarks"] if b.get("aggregate_name") == "median"}
memcpy = medians["BM_Memcpy"]
print("load average:", report["context"].get("load_avg"))
print(f"{'benchmark':45} {'us':>9} {'x memcpy':>9}")
for name, us in medians.items():
    print(f"{name:45} {us:9.2f} {us / memcpy:9.1f}")
