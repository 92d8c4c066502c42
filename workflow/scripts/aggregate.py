"""Aggregates the replicate summaries into one table of all replicates, a
table per setting (mean, median and quartiles), and a plot of precision and
recall per setting. Run by Snakemake (the `snakemake` object is injected)."""
import json
import os
import statistics


def quartiles(values):
    if len(values) == 1:
        return values[0], values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[1], q[2]


def row_of(path, setting_name, setting):
    with open(path) as f:
        summary = json.load(f)
    last = summary["commands"][-1]
    replicate = int(os.path.basename(os.path.dirname(path))[3:])
    return {
        "setting": setting_name,
        "delta": setting["delta"],
        "inputs": setting["inputs"],
        "position": setting["position"],
        "chain": setting["chain"] or "-",
        "replicate": replicate,
        "seed": summary["seed"],
        "precision": last["precision"],
        "recall": last["recall"],
        "detected_length": last["longest_length"],
        "diseased_length": last["diseased_length"],
        "segments": len(last["segments"]),
        # All segments against the region; None (NA) when nothing was found.
        "overlap_precision": last["metrics"]["overlap_precision"],
        "overlap_recall": last["metrics"]["overlap_recall"],
        "position_in_segment": last["metrics"]["position_in_segment"],
        "distance_snps": last["metrics"]["distance_snps"],
    }


def fmt(value):
    if value is None:
        return "NA"
    if isinstance(value, bool):
        return "yes" if value else "no"
    return f"{value:.6g}" if isinstance(value, float) else str(value)


def main(inputs, settings, out_replicates, out_settings, out_plot):
    rows = []
    for path in inputs:
        name = path.split(os.sep)[-3]
        rows.append(row_of(path, name, settings[name]))
    rows.sort(key=lambda r: (r["setting"], r["replicate"]))
    columns = list(rows[0].keys())
    with open(out_replicates, "w") as f:
        f.write("\t".join(columns) + "\n")
        for r in rows:
            f.write("\t".join(fmt(r[c]) for c in columns) + "\n")

    # Replicates that detected nothing have no overlap or distance: they are
    # left out of those measures' statistics, not counted as 0.
    measures = ["precision", "recall", "detected_length", "diseased_length", "overlap_precision", "overlap_recall",
                "distance_snps"]
    by_setting = {}
    for r in rows:
        by_setting.setdefault(r["setting"], []).append(r)
    with open(out_settings, "w") as f:
        header = ["setting", "replicates"]
        for m in measures:
            header += [f"{m}_mean", f"{m}_median", f"{m}_q1", f"{m}_q3"]
        f.write("\t".join(header) + "\n")
        for name, group in by_setting.items():
            line = [name, str(len(group))]
            for m in measures:
                values = [float(r[m]) for r in group if r[m] is not None]
                if not values:
                    line += ["NA"] * 4
                    continue
                q1, median, q3 = quartiles(values)
                line += [fmt(statistics.fmean(values)), fmt(median), fmt(q1), fmt(q3)]
            f.write("\t".join(line) + "\n")

    import matplotlib
    matplotlib.use("svg")
    import matplotlib.pyplot as plt

    # Settings in grid order (numeric, not by name), labelled by what varies.
    names = sorted(by_setting, key=lambda n: tuple(str(settings[n][k]).zfill(12) for k in
                                                   ("chain", "inputs", "position", "delta")))
    varying = [k for k in ("delta", "inputs", "position", "chain")
               if len({str(settings[n][k]) for n in names}) > 1] or ["delta"]
    def shown(key, value):
        if key == "chain":
            return "compute" + ("\n+" + " +".join(value.split()) if value else "")
        return f"{key} {value}"

    labels = ["\n".join(shown(k, settings[n][k]) for k in varying) for n in names]
    fig, axes = plt.subplots(2, 1, figsize=(max(6, 1.6 * len(names) + 1.5), 7), sharex=True)
    for ax, measure in zip(axes, ["precision", "recall"]):
        ax.boxplot([[r[measure] for r in by_setting[n]] for n in names], labels=labels)
        ax.set_ylabel(measure)
        ax.set_ylim(-0.05, 1.05)
        ax.grid(axis="y", alpha=0.3)
    fig.suptitle(f"precision and recall per setting ({len(rows) // len(names)} replicates each)")
    fig.tight_layout()
    fig.savefig(out_plot)


if "snakemake" in globals():
    main(snakemake.input, snakemake.params.settings, snakemake.output.replicates,
         snakemake.output.settings, snakemake.output.plot)
