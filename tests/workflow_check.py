"""Checks the workflow's aggregated tables against the run summaries."""
import csv
import glob
import json
import os
import statistics
import sys

out = sys.argv[1]
summaries = sorted(glob.glob(os.path.join(out, "runs", "*", "rep*", "summary.json")))
assert len(summaries) == 6, summaries
with open(os.path.join(out, "replicates.tsv")) as f:
    rows = list(csv.DictReader(f, delimiter="\t"))
assert len(rows) == len(summaries), (len(rows), len(summaries))
seeds = set()
for row in rows:
    path = os.path.join(out, "runs", row["setting"], "rep" + row["replicate"], "summary.json")
    with open(path) as f:
        summary = json.load(f)
    last = summary["commands"][-1]
    assert int(row["seed"]) == summary["seed"], row
    assert abs(float(row["precision"]) - last["precision"]) < 1e-5, row
    assert abs(float(row["recall"]) - last["recall"]) < 1e-5, row
    assert int(row["detected_length"]) == last["longest_length"], row
    overlap = last["metrics"]["overlap_precision"]
    assert (row["overlap_precision"] == "NA") == (overlap is None), row
    if overlap is not None:
        assert abs(float(row["overlap_precision"]) - overlap) < 1e-5, row
    expected_chain = ["compute"] + ([] if row["chain"] == "-" else row["chain"].split())
    assert [c["command"] for c in summary["commands"]] == expected_chain, row
    seeds.add(summary["seed"])
assert len(seeds) == len(rows), "every replicate has its own seed"

with open(os.path.join(out, "settings.tsv")) as f:
    settings = list(csv.DictReader(f, delimiter="\t"))
assert len(settings) == 2, settings
for s in settings:
    group = [float(r["precision"]) for r in rows if r["setting"] == s["setting"]]
    assert int(s["replicates"]) == len(group) == 3
    assert abs(float(s["precision_mean"]) - statistics.fmean(group)) < 1e-5, s
    assert abs(float(s["precision_median"]) - statistics.median(group)) < 1e-5, s
assert os.path.getsize(os.path.join(out, "precision_recall.svg")) > 1000
print("workflow: all checks passed")
