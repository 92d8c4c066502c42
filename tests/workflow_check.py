"""Checks the workflow's aggregated tables against the jobs' replicate tables
and one replicate against a separate varnock run; with `grid`, the run over
window x dataset (a .fam dataset beside a pedigree.ped one)."""
import csv
import glob
import json
import os
import statistics
import subprocess
import sys
import tempfile

out, varnock, data = sys.argv[1], sys.argv[2], sys.argv[3]
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "workflow", "scripts"))
import aggregate  # noqa: E402

# The Wilson interval against its textbook values (3 of 10: 0.1078 to
# 0.6032; 0 of 5: 0 to 0.4345; 5 of 5: 0.5655 to 1).
for (k, n), expected in [((3, 10), (0.107789, 0.603227)), ((0, 5), (0.0, 0.434491)), ((5, 5), (0.565509, 1.0))]:
    got = aggregate.wilson(k, n)
    assert all(abs(g - e) < 1e-6 for g, e in zip(got, expected)), (k, n, got)


def job_rows(setting):
    """The row of every replicate that the setting's detector gives, from the
    jobs' own tables: the shared detector's (the default), or with
    detector window the last command's."""
    wanted = "window" if "detectorwindow" in setting else "shared"
    last = {}
    for chunk in sorted(glob.glob(os.path.join(out, "runs", setting, "chunk*.tsv"))):
        with open(chunk) as f:
            for row in csv.DictReader(f, delimiter="\t"):
                if row["detector"] == wanted:
                    last[int(row["seed"])] = row
    return [last[seed] for seed in sorted(last)]


def check_rates(table):
    """settings.tsv leads with the locus-found rate, then any segment's, each
    with its Wilson interval, counted from the jobs' rows."""
    header = list(table[0].keys())
    first = header.index("locus_found_rate")
    assert header[first:first + 6] == ["locus_found_rate", "locus_found_low", "locus_found_high",
                                       "any_segment_rate", "any_segment_low", "any_segment_high"], header
    for t in table:
        group = job_rows(t["setting"])
        found = sum(r["position_in_segment"] == "1" for r in group)
        detected = sum(int(r["segments"]) > 0 for r in group)
        for name, k in (("locus_found", found), ("any_segment", detected)):
            assert abs(float(t[f"{name}_rate"]) - k / len(group)) < 1e-5, (name, t)
            low, high = aggregate.wilson(k, len(group))
            assert abs(float(t[f"{name}_low"]) - low) < 1e-5 and abs(float(t[f"{name}_high"]) - high) < 1e-5, t
        widths = [float(r["region_end_cM"]) - float(r["region_start_cM"]) for r in group]
        assert abs(float(t["region_width_cM_median"]) - statistics.median(widths)) < 1e-5, t
        recalls = [float(r["recall_bp"]) for r in group if r["recall_bp"] != "NA"]
        if recalls:
            assert abs(float(t["recall_bp_mean"]) - statistics.fmean(recalls)) < 1e-5, t


if len(sys.argv) > 4 and sys.argv[4] == "models":
    with open(os.path.join(out, "settings.tsv")) as f:
        table = list(csv.DictReader(f, delimiter="\t"))
    with open(os.path.join(out, "replicates.tsv")) as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    assert len(table) == 8 and len(rows) == 24, (len(table), len(rows))
    for t in table:
        group = job_rows(t["setting"])
        detector = "window" if "detectorwindow" in t["setting"] else "shared"
        # The setting's detector picks its rows from tables that hold both.
        assert {r["detector"] for r in group} == {detector}, (t["setting"], group[0])
        # Every grid key reached varnock, and the sex-specific maps were used.
        rate = "0.01" if "error_rate0.01" in t["setting"] else "0"
        k = "1" if "max_missing_affected1" in t["setting"] else "0"
        assert {(r["meiosis"], r["maps"], r["error_rate"], r["max_missing_affected"]) for r in group} == \
            {("map", "sex-specific", rate, k)}, (t["setting"], group[0])
        assert (t["meiosis"], t["maps"], t["error_rate"], t["max_missing_affected"], t["detector"]) == \
            ("map", "sex-specific", rate, k, detector), t
        in_top = sum(r["locus_in_top"] == "1" for r in group)
        assert abs(float(t["locus_in_top_rate"]) - in_top / len(group)) < 1e-5, t
    # K, a detection setting, leaves the families alone: the same true and
    # detectable regions seed by seed.
    def regions(setting):
        return [(r["seed"], r["region_start"], r["region_end"], r["detectable_start"], r["detectable_end"])
                for r in job_rows(setting)]
    for t in table:
        if "max_missing_affected1" in t["setting"]:
            paired = t["setting"].replace("max_missing_affected1", "max_missing_affected0")
            assert regions(t["setting"]) == regions(paired), (t["setting"], paired)
        if "detectorshared" in t["setting"]:
            paired = t["setting"].replace("detectorshared", "detectorwindow")
            assert regions(t["setting"]) == regions(paired), (t["setting"], paired)
    with open(os.path.join(out, "power.svg")) as f:
        picture = f.read()
    assert "locus in the" in picture and "sex-specific" in picture and "E 0,0.01" in picture, "caption"
    print("workflow models: all checks passed")
    sys.exit(0)
if len(sys.argv) > 4 and sys.argv[4] == "grid":
    with open(os.path.join(out, "settings.tsv")) as f:
        table = list(csv.DictReader(f, delimiter="\t"))
    # Two windows x two datasets, named and ordered as a person writes them.
    assert [(t["window"], t["dataset"]) for t in table] == \
        [("200", "data"), ("200", "family"), ("0.5cM", "data"), ("0.5cM", "family")], table
    assert table[2]["setting"] == "delta10_inputsall_pos1200_window0.5cM_dataset-data", table[2]["setting"]
    windows = {t["setting"]: {r["window"] for r in job_rows(t["setting"])} for t in table}
    # 0.5cM on the 6.58 cM map of 2401 SNPs is 182 SNPs.
    assert [windows[t["setting"]] for t in table] == [{"200"}, {"200"}, {"182"}, {"182"}], windows
    people = {t["dataset"]: {r["people"] for r in job_rows(t["setting"])} for t in table}
    assert people == {"data": {"50"}, "family": {"12"}}, people
    check_rates(table)
    with open(os.path.join(out, "power.svg")) as f:
        picture = f.read()
    assert "window 0.5cM" in picture and "dataset family" in picture and "locus found" in picture
    print("workflow grid: all checks passed")
    sys.exit(0)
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
check_rates(table)
assert os.path.getsize(os.path.join(out, "power.svg")) > 1000
print("workflow: all checks passed")
