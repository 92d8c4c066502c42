#!/usr/bin/env python3
"""Writes a panel in the HapMap phased layout as a phased multi-contig VCF:
the same haplotypes laid over each chromosome named on the command line.

    panel_vcf.py haplotype.phased OUT.vcf CHROM [CHROM ...]
"""
import sys

source, out, chromosomes = sys.argv[1], sys.argv[2], sys.argv[3:]
with open(source) as f:
    header = f.readline().split()
    rows = [line.split() for line in f if line.strip()]
columns = header[2:]
samples = [c[:-2] for c in columns[::2]]
with open(out, "w") as o:
    o.write("##fileformat=VCFv4.2\n")
    for c in chromosomes:
        o.write("##contig=<ID=%s>\n" % c)
    o.write('##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">\n')
    o.write("#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t" + "\t".join(samples) + "\n")
    for c in chromosomes:
        for row in rows:
            letters = row[2:]
            ref = letters[0]
            alt = next((x for x in letters if x != ref), None)
            alleles = [ref] + ([alt] if alt else [])
            gts = ["%d|%d" % (alleles.index(letters[2 * i]), alleles.index(letters[2 * i + 1]))
                   for i in range(len(samples))]
            o.write("\t".join([c, row[1], row[0], ref, alt or ".", ".", "PASS", ".", "GT"] + gts) + "\n")
