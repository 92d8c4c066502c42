# Sourced by the genome benchmarks: lay_genome DIR SOURCE COUNT lays the
# bundled example (SOURCE: ./run-example.sh unpacks it into example-data/) out
# as a genome directory DIR of COUNT chromosomes c1 .. cCOUNT, each a link to
# the same panel and map, with the example's pedigree and children.ped.
lay_genome() {
    _dir=$1 _source=$2 _count=$3
    mkdir -p "$_dir"
    _c=1
    while [ "$_c" -le "$_count" ]; do
        mkdir -p "$_dir/c$_c"
        for _f in haplotype.phased genetic_map.txt; do ln -sf "$_source/$_f" "$_dir/c$_c/$_f"; done
        ln -sf haplotype.phased "$_dir/c$_c/hapmap3_r2_b36_fwd.consensus.qc.poly.chr1_jpt+chb.unr.phased"
        echo "$_c" > "$_dir/c$_c/chromosome.txt"
        _c=$((_c + 1))
    done
    cp "$_source/pedigree.ped" "$_source/children.ped" "$_dir/"
}
