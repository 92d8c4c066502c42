#!/usr/bin/env python3
"""Writes the small golden dataset: 2,400 SNPs, 170 panel individuals whose
haplotypes are mosaics of 16 ancestral haplotypes (so windows of real sharing
exist), a map with uneven recombination, and the 50-member test pedigree."""
import random
import sys

out = sys.argv[1] if len(sys.argv) > 1 else "data"
snps = 2400
rng = random.Random(20261216)
alleles = [rng.choice(["AG", "CT", "AC", "GT"]) for _ in range(snps)]
ancestors = [[alleles[i][rng.random() < 0.4] for i in range(snps)] for _ in range(16)]
haplotypes = []
for _ in range(340):
    row = []
    while len(row) < snps:
        source = rng.randrange(16)
        start = len(row)
        row.extend(ancestors[source][start:start + rng.randint(300, 2000)])
    haplotypes.append(row[:snps])

panel = ["rsID position_b36 " + " ".join(f"NA{18500 + i}_A NA{18500 + i}_B" for i in range(170))]
for s in range(snps):
    panel.append(f"rs{700000 + s} {2000000 + s * 37} " + " ".join(h[s] for h in haplotypes))
# Only haplotype.phased: the reference panel is the same file, and whoever
# runs on this folder copies it under the reference panel's name.
with open(f"{out}/haplotype.phased", "w") as f:
    f.write("\n".join(panel) + "\n")

with open(f"{out}/genetic_map.txt", "w") as f:
    f.write("position COMBINED_rate(cM/Mb) Genetic_Map(cM)\n")
    cm = 0.0
    for s in range(snps + 3):
        cm += rng.choice([0.0, 0.0005, 0.001, 0.002, 0.01])
        f.write(f"{2000000 + s * 37} {rng.random() * 3:.4f} {cm:.6f}\n")
