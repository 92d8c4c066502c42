#!/usr/bin/env python3
"""Copies a VCF, making every call of the named samples on one chromosome
missing.

    mask_calls.py IN.vcf OUT.vcf CHROM SAMPLE [SAMPLE ...]
"""
import sys

source, out, chromosome, samples = sys.argv[1], sys.argv[2], sys.argv[3], set(sys.argv[4:])
columns = []
with open(source) as f, open(out, "w") as o:
    for line in f:
        if line.startswith("##"):
            o.write(line)
            continue
        fields = line.rstrip("\n").split("\t")
        if line.startswith("#"):
            columns = [i for i, name in enumerate(fields) if name in samples]
        elif fields[0] == chromosome:
            for i in columns:
                fields[i] = "./."
        o.write("\t".join(fields) + "\n")
