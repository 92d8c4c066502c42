"""Aggregates the replicate tables of the jobs into one table of all
replicates, a table per setting, and a power plot. Run by Snakemake (the
`snakemake` object is injected); main() can also be called directly.

Power is the locus found: the share of replicates whose disease SNP lies
inside a detected segment (position_in_segment). Detecting some segment
anywhere (any_segment_rate, the earlier detection_rate) is reported beside
it, as it overstates power where segments miss the locus.

Replicates that detected nothing have no precision, recall or overlap (NA in
varnock's table): they count against both rates, and are left out of every
other statistic instead of entering it as 0.
"""
import csv
import math
import statistics
import textwrap

MEASURES = ["precision", "recall", "longest_snps", "overlap_precision", "overlap_recall", "distance_snps"]
# The longest segment's score in each unit, over the detecting replicates.
UNIT_MEASURES = [f"{m}_{u}" for u in ("snps", "bp", "cM") for m in ("precision", "recall")]
# Widths of the true region (every replicate) and of the longest segment
# (detecting replicates), reported as medians.
WIDTHS = ["region_width_bp", "region_width_cM", "longest_width_bp", "longest_width_cM"]
# Grid keys shown only when the grid names them.
OPTIONAL_KEYS = ["window", "dataset"]
# Grid keys of the models and the detector (the workflow's MODEL_OPTIONS),
# in the order settings sort by.
MODEL_KEYS = ["detector", "meiosis", "interference", "error_rate", "missing_rate", "penetrance", "phenocopy",
              "max_missing_affected"]
# How each replicate was made, as varnock's table records it (the same in
# every replicate of a setting): the detector and the models.
PROVENANCE = ["detector", "meiosis", "interference", "maps", "error_rate", "missing_rate", "penetrance",
              "phenocopy", "max_missing_affected", "version"]
# The detectable truth (what the genotyped affected share by descent from the
# disease founder) and the scores against it.
DETECTABLE = ["detectable_start", "detectable_end", "detectable_start_bp", "detectable_end_bp",
              "detectable_start_cM", "detectable_end_cM"]
DETECTABLE_MEASURES = [f"detectable_{m}_{u}" for u in ("snps", "bp", "cM") for m in ("precision", "recall")] + \
    ["detectable_overlap_precision", "detectable_overlap_recall"]
DETECTABLE_WIDTHS = ["detectable_width_bp", "detectable_width_cM", "top_width_cM"]


def number(text):
    return None if text == "NA" else float(text)


def setting_order(settings, grid_chains):
    """Settings in numeric order (delta 5 before delta 10), follow-up chains
    in the order the grid lists them."""
    def key(name):
        s = settings[name]
        chain = grid_chains.index(s["chain"]) if s["chain"] in grid_chains else len(grid_chains)
        inputs = -1.0 if s["inputs"] == "all" else float(s["inputs"])
        return (chain, inputs, float(s["position"]), float(s["delta"]), window_order(s.get("window", "")),
                s.get("dataset", ""), tuple(model_order(s.get(k, "")) for k in MODEL_KEYS))
    return sorted(settings, key=key)


def model_order(value):
    """Numbers by size before words (a detector's or meiosis model's name)."""
    try:
        return (0, float(value), "")
    except (TypeError, ValueError):
        return (1, 0.0, str(value))


def window_order(window):
    """Windows in SNPs first, then in cM, each by size."""
    text = str(window)
    if text == "":
        return (0, 0.0)
    if text.endswith("cM"):
        return (2, float(text[:-2]))
    return (1, float(text))


def difference(row, end, start, plus=0.0):
    a, b = number(row.get(end, "NA")), number(row.get(start, "NA"))
    return None if a is None or b is None else a - b + plus




def read_rows(paths, settings, first_seed, keys=()):
    """The last command's row of every replicate, per setting; `keys` the
    optional grid keys the grid names."""
    rows = []
    for path in paths:
        name = path.replace("\\", "/").split("/")[-2]
        s = settings[name]
        # A compute run with the shared-region detector (varnock's default
        # for replicate tables) gives a second row, detector "shared", after
        # its own; follow-ups work on the window scan's segments. The
        # setting's detector picks the rows: the shared detector's row, or,
        # with `detector: window`, the chain's last window-scan row. A table
        # without the wanted rows (made before the default changed) gives
        # its last rows.
        wanted = s.get("detector") or "shared"
        last, fallback = {}, {}
        with open(path) as f:
            for row in csv.DictReader(f, delimiter="\t"):
                fallback[int(row["seed"])] = row  # rows come in command order
                if row.get("detector", "window") == wanted:
                    last[int(row["seed"])] = row
        last = last or fallback
        for seed, row in last.items():
            rows.append({
                "setting": name,
                "delta": s["delta"],
                "inputs": s["inputs"],
                "position": s["position"],
                "chain": s["chain"] or "-",
                **{k: s[k] for k in keys},
                "replicate": seed - first_seed,
                "seed": seed,
                "detected": int(row["segments"]) > 0,
                "segments": int(row["segments"]),
                "region_snps": int(row["region_end"]) - int(row["region_start"]) + 1,
                **{m: number(row[m]) for m in MEASURES},
                # NA (nothing detected) is no locus found.
                "locus_found": row["position_in_segment"] == "1",
                **{m: number(row[m]) for m in UNIT_MEASURES},
                # Base pairs as BED lines count them: first SNP - 1 to last.
                "region_width_bp": difference(row, "region_end_bp", "region_start_bp", 1),
                "region_width_cM": difference(row, "region_end_cM", "region_start_cM"),
                "longest_width_bp": difference(row, "longest_end_bp", "longest_start_bp", 1),
                "longest_width_cM": difference(row, "longest_end_cM", "longest_start_cM"),
                # Later additions stand at the end, so that readers by position
                # keep working.
                **{k: row.get(k, "NA") for k in PROVENANCE},
                # NA (nothing detected) is no locus found either.
                "locus_in_top": row.get("locus_in_top") == "1",
                **{k: row.get(k, "NA") for k in DETECTABLE},
                **{m: number(row.get(m, "NA")) for m in DETECTABLE_MEASURES},
                "detectable_width_bp": difference(row, "detectable_end_bp", "detectable_start_bp", 1),
                "detectable_width_cM": difference(row, "detectable_end_cM", "detectable_start_cM"),
                "top_width_cM": difference(row, "top_end_cM", "top_start_cM"),
            })
    return rows


def wilson(successes, n, z=1.96):
    """95% Wilson interval of a proportion."""
    if n == 0:
        return None, None
    p = successes / n
    centre = (p + z * z / (2 * n)) / (1 + z * z / n)
    half = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n)
    return max(0.0, centre - half), min(1.0, centre + half)


def mean_interval(values, z=1.96):
    """Mean and its normal 95% interval; no interval below two values."""
    if not values:
        return None, None, None
    mean = statistics.fmean(values)
    if len(values) < 2:
        return mean, None, None
    half = z * statistics.stdev(values) / math.sqrt(len(values))
    return mean, mean - half, mean + half


def quartiles(values):
    if len(values) == 1:
        return values[0], values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[1], q[2]


def fmt(value):
    if value is None:
        return "NA"
    if isinstance(value, bool):
        return "1" if value else "0"
    return f"{value:.6g}" if isinstance(value, float) else str(value)


def summarise(group):
    detected = sum(r["detected"] for r in group)
    found = sum(r["locus_found"] for r in group)
    found_low, found_high = wilson(found, len(group))
    low, high = wilson(detected, len(group))
    out = {"locus_found_rate": found / len(group) if group else None,
           "locus_found_low": found_low, "locus_found_high": found_high,
           "any_segment_rate": detected / len(group) if group else None,
           "any_segment_low": low, "any_segment_high": high}
    for m in UNIT_MEASURES:
        mean, lo, hi = mean_interval([r[m] for r in group if r[m] is not None])
        out.update({f"{m}_mean": mean, f"{m}_low": lo, f"{m}_high": hi})
    for m in WIDTHS:
        values = [r[m] for r in group if r[m] is not None]
        out[f"{m}_median"] = statistics.median(values) if values else None
    late = {}
    # How the setting was made: one value, or every value seen joined by "|"
    # (a table of mixed runs says so rather than naming one of them).
    for k in PROVENANCE:
        values = sorted({r[k] for r in group})
        late[k] = "|".join(values) if values else "NA"
    in_top = sum(r["locus_in_top"] for r in group)
    low_top, high_top = wilson(in_top, len(group))
    late.update({"locus_in_top_rate": in_top / len(group) if group else None,
                 "locus_in_top_low": low_top, "locus_in_top_high": high_top})
    for m in DETECTABLE_WIDTHS:
        values = [r[m] for r in group if r[m] is not None]
        late[f"{m}_median"] = statistics.median(values) if values else None
    for m in DETECTABLE_MEASURES:
        mean, lo, hi = mean_interval([r[m] for r in group if r[m] is not None])
        late.update({f"{m}_mean": mean, f"{m}_low": lo, f"{m}_high": hi})
    out.update({"replicates": len(group), "detected": detected,
                "detection_rate": detected / len(group) if group else None,
                "detection_rate_low": low, "detection_rate_high": high})
    for m in MEASURES:
        values = [r[m] for r in group if r[m] is not None]
        mean, lo, hi = mean_interval(values)
        q1, median, q3 = quartiles(values) if values else (None, None, None)
        out.update({f"{m}_n": len(values), f"{m}_mean": mean, f"{m}_low": lo, f"{m}_high": hi,
                    f"{m}_median": median, f"{m}_q1": q1, f"{m}_q3": q3})
    # Later additions stand at the end, so that readers by position keep
    # working.
    out.update(late)
    return out


def main(inputs, settings, grid_chains, first_seed, out_replicates, out_settings, out_plot, grid_keys=()):
    keys = [k for k in OPTIONAL_KEYS if k in grid_keys]
    rows = read_rows(inputs, settings, first_seed, keys)
    order = setting_order(settings, grid_chains)
    rank = {name: i for i, name in enumerate(order)}
    rows.sort(key=lambda r: (rank[r["setting"]], r["replicate"]))
    columns = list(rows[0].keys())
    with open(out_replicates, "w") as f:
        f.write("\t".join(columns) + "\n")
        for r in rows:
            f.write("\t".join(fmt(r[c]) for c in columns) + "\n")

    stats = {name: summarise([r for r in rows if r["setting"] == name]) for name in order}
    with open(out_settings, "w") as f:
        header = ["setting", "delta", "inputs", "position", "chain"] + keys + list(next(iter(stats.values())).keys())
        f.write("\t".join(header) + "\n")
        for name in order:
            s = settings[name]
            line = [name, str(s["delta"]), str(s["inputs"]), str(s["position"]), s["chain"] or "-"]
            line += [str(s[k]) for k in keys]
            line += [fmt(v) for v in stats[name].values()]
            f.write("\t".join(line) + "\n")
    plot(order, settings, stats, len(rows) // max(len(order), 1), out_plot, first_seed)


def chain_label(chain):
    """compute and the follow-up commands, each with its own options:
    'merge extend' reads "compute +merge +extend"."""
    commands = []
    for token in chain.split():
        if token.startswith("-") and commands:
            commands[-1] += " " + token
        elif commands and commands[-1].split()[-1].startswith("--"):
            commands[-1] += " " + token  # an option's value
        else:
            commands.append(token)
    return "compute" + ("\n+" + " +".join(commands) if commands else "")


def provenance_caption(order, settings, stats, first_seed, replicates):
    """How the picture was made: version, seeds, detectors, windows,
    tolerances and models, each value seen in any setting."""
    def seen(values):
        return ",".join(sorted({str(v) for v in values}, key=model_order)) or "NA"
    windows = [settings[n].get("window", "") or "500" for n in order]
    parts = [f"varnock {seen(stats[n]['version'] for n in order)}",
             f"seeds {first_seed}-{first_seed + max(replicates, 1) - 1}",
             f"detector {seen(stats[n]['detector'] for n in order)}",
             f"window {seen(windows)}",
             f"delta {seen(settings[n]['delta'] for n in order)}%",
             f"meiosis {seen(stats[n]['meiosis'] for n in order)} (M {seen(stats[n]['interference'] for n in order)}, "
             f"{seen(stats[n]['maps'] for n in order)} maps)",
             f"E {seen(stats[n]['error_rate'] for n in order)}",
             f"missing {seen(stats[n]['missing_rate'] for n in order)}",
             f"F {seen(stats[n]['penetrance'] for n in order)}",
             f"R {seen(stats[n]['phenocopy'] for n in order)}",
             f"K {seen(stats[n]['max_missing_affected'] for n in order)}"]
    return "\n".join(textwrap.wrap("; ".join(parts), 90, break_on_hyphens=False))


def plot(order, settings, stats, replicates, out_plot, first_seed=1):
    import matplotlib
    matplotlib.use("svg")
    import matplotlib.pyplot as plt

    varying = [k for k in ["delta", "inputs", "position", "chain", "window", "dataset"] + MODEL_KEYS
               if len({str(settings[n].get(k, "")) for n in order}) > 1] or ["delta"]

    def shown(key, value):
        if key == "chain":
            return chain_label(value)
        if key == "window" and value == "":
            return "window 500"
        return f"{key} {value}"

    labels = ["\n".join(shown(k, settings[n][k]) for k in varying) for n in order]
    x = list(range(len(order)))
    panels = [("locus_found_rate", "locus found\n(power)", "locus_found_low", "locus_found_high"),
              ("locus_in_top_rate", "locus in the\ntop region", "locus_in_top_low", "locus_in_top_high"),
              ("any_segment_rate", "any segment\ndetected", "any_segment_low", "any_segment_high"),
              ("precision_mean", "precision\n(detected replicates)", "precision_low", "precision_high"),
              ("recall_mean", "recall\n(detected replicates)", "recall_low", "recall_high")]
    # Below the rates, the widths on the genetic map: the true region's
    # median over every replicate beside the longest segment's over the
    # detecting ones, so that a high rate bought with long segments shows.
    fig, axes = plt.subplots(len(panels) + 1, 1, figsize=(max(8, 1.3 * len(order) + 2), 14), sharex=True)
    for ax, (key, label, low, high) in zip(axes, panels):
        ys, errs = [], [[], []]
        for n in order:
            y = stats[n][key]
            ys.append(math.nan if y is None else y)
            lo, hi = stats[n][low], stats[n][high]
            errs[0].append(0 if y is None or lo is None else y - lo)
            errs[1].append(0 if y is None or hi is None else hi - y)
        ax.errorbar(x, ys, yerr=errs, fmt="o", capsize=4, color="#2b6cb0")
        ax.set_ylabel(label)
        ax.set_ylim(-0.05, 1.05)
        ax.grid(axis="y", alpha=0.3)
    widths = axes[-1]
    for key, label, marker, shift in (("region_width_cM_median", "true region", "s", -0.1),
                                      ("longest_width_cM_median", "longest segment", "o", 0.1)):
        ys = [math.nan if stats[n][key] is None else stats[n][key] for n in order]
        widths.plot([i + shift for i in x], ys, marker, label=label)
    widths.set_ylabel("median width (cM)")
    widths.set_ylim(bottom=0)
    widths.grid(axis="y", alpha=0.3)
    widths.legend(fontsize="small")
    axes[-1].set_xticks(x)
    axes[-1].set_xticklabels(labels)
    fig.suptitle(f"power per setting: {replicates} replicates each, the same seeds in every setting\n"
                 "(points: rate, mean or median; bars: 95% interval)\n" + provenance_caption(order, settings, stats,
                                                                                          first_seed, replicates))
    fig.tight_layout()
    fig.savefig(out_plot)


if "snakemake" in globals():
    main(snakemake.input, snakemake.params.settings, snakemake.params.grid_chains, snakemake.params.first_seed,
         snakemake.output.replicates, snakemake.output.settings, snakemake.output.plot,
         snakemake.params.grid_keys)
