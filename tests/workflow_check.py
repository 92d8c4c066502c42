"""Checks the workflow's aggregated tables against the jobs' replicate tables
and one replicate against a separate varnock run."""
import csv
import glob
import json
import os
import statistics
import subprocess
import sys
import tempfile

out, varnock, data = sys.argv[1], sys.argv[2], sys.argv[3]
chunks = sorted(glob.glob(os.path.join(out, "runs", "*", "chunk*.tsv")))
# Two settings, five replicates in chunks of two: 0-1, 2-3, 4.
assert len(chunks) == 6, chunks
with open(os.path.join(out, "replicates.tsv")) as f:
    rows = list(csv.DictReader(f, delimiter="\t"))
assert len(rows) == 10, len(rows)

# Paired design: replicate r has seed 1 + r in every setting.
for row in rows:
    assert int(row["seed"]) == 1 + int(row["replicate"]), row
    assert (row["precision"] == "NA") == (row["detected"] == "0"), row
    assert (row["detected"] == "1") == (int(row["segments"]) > 0), row
settings = sorted({r["setting"] for r in rows})
assert len(settings) == 2
for s in settings:
    assert [int(r["replicate"]) for r in rows if r["setting"] == s] == list(range(5)), s

# A replicate equals the separate run with its seed.
row = next(r for r in rows if r["chain"] != "-")
with tempfile.TemporaryDirectory() as work:
    for name in os.listdir(data):
        os.symlink(os.path.join(data, name), os.path.join(work, name))
    reference = "hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased"
    if not os.path.exists(os.path.join(work, reference)):
        os.symlink(os.path.join(data, "haplotype.phased"), os.path.join(work, reference))
    summary = os.path.join(work, "summary.json")
    subprocess.run([varnock, "--quiet", "--dir", work, "--seed", row["seed"], "--summary", summary, "compute",
                    "--delta", row["delta"], "--inputs", row["inputs"], "--position", row["position"]]
                   + row["chain"].split(), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(summary) as f:
        last = json.load(f)["commands"][-1]
    assert int(row["segments"]) == len(last["segments"]), (row, last)
    if last["segments"]:
        assert abs(float(row["precision"]) - last["precision"]) < 1e-5, (row, last)
        assert abs(float(row["recall"]) - last["recall"]) < 1e-5, (row, last)

with open(os.path.join(out, "settings.tsv")) as f:
    table = list(csv.DictReader(f, delimiter="\t"))
assert [t["setting"] for t in table] == [s for s in settings if "merge" not in s] + \
    [s for s in settings if "merge" in s], "settings in grid order"
for t in table:
    group = [r for r in rows if r["setting"] == t["setting"]]
    detected = [r for r in group if r["detected"] == "1"]
    assert int(t["replicates"]) == 5 and int(t["detected"]) == len(detected), t
    assert abs(float(t["detection_rate"]) - len(detected) / 5) < 1e-9, t
    values = [float(r["precision"]) for r in detected]
    if values:
        assert abs(float(t["precision_mean"]) - statistics.fmean(values)) < 1e-5, t
        assert abs(float(t["precision_median"]) - statistics.median(values)) < 1e-5, t
    else:
        assert t["precision_mean"] == "NA", t
assert os.path.getsize(os.path.join(out, "power.svg")) > 1000
print("workflow: all checks passed")
