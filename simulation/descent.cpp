#include "simulation/descent.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

namespace varnock {

namespace {

/// Appends [start, end) to runs, joined to the last run when they touch.
void appendRun(std::vector<Segment>& runs, int start, int end) {
    if (start >= end) return;
    if (!runs.empty() && runs.back().end == start) {
        runs.back().end = end;
    } else {
        runs.push_back({start, end});
    }
}

/// One past the last of the SNPs from `start` on whose origin flag equals
/// the flag at `start`. Every compute run traces every member's descent, so
/// the flags are compared eight at a time where they agree (runs between
/// crossovers are thousands of SNPs long).
int runEnd(const std::uint8_t* flags, int start, int n) {
    const std::uint8_t origin = flags[start];
    const std::uint64_t same = 0x0101010101010101ull * origin;
    int end = start + 1;
    for (std::uint64_t word = 0; end + 8 <= n; end += 8) {
        std::memcpy(&word, flags + end, sizeof word);
        if (word != same) break;
    }
    while (end < n && flags[end] == origin) ++end;
    return end;
}

/// The carrier runs of `child`, copied from a parent whose two haplotypes
/// carry over `fromFirst` and `fromSecond`. Works on runs of equal origin so
/// that a member costs one pass over its origin flags, not a flag per SNP
/// kept for every member.
std::vector<Segment> inherit(const Haplotype& child, const std::vector<Segment>& fromFirst,
                             const std::vector<Segment>& fromSecond) {
    std::vector<Segment> runs;
    const int n = static_cast<int>(child.size());
    std::size_t next[2] = {0, 0};
    const std::vector<Segment>* source[2] = {&fromFirst, &fromSecond};
    for (int start = 0; start < n;) {
        const std::uint8_t origin = child.origin(static_cast<std::size_t>(start));
        const int end = child.origins.empty() ? n : runEnd(child.origins.data(), start, n);
        // Origin flags other than 0 and 1 are not written by the simulation;
        // such a stretch is taken to come from neither haplotype.
        if (origin <= 1) {
            const std::vector<Segment>& parent = *source[origin];
            std::size_t& k = next[origin];
            while (k < parent.size() && parent[k].end <= start) ++k;
            for (std::size_t j = k; j < parent.size() && parent[j].start < end; ++j) {
                appendRun(runs, std::max(start, parent[j].start), std::min(end, parent[j].end));
            }
        }
        start = end;
    }
    return runs;
}

/// Appends a founder run, joined to the last one when it touches it and
/// comes from the same founder haplotype.
void appendFounderRun(std::vector<FounderRun>& runs, int start, int end, int founder, int haplotype) {
    if (start >= end) return;
    if (!runs.empty() && runs.back().snps.end == start && runs.back().founder == founder &&
        runs.back().haplotype == haplotype) {
        runs.back().snps.end = end;
    } else {
        runs.push_back({{start, end}, founder, haplotype});
    }
}

/// The founder runs of `child`, copied from a parent whose two haplotypes
/// have the runs `first` and `second` (nullptr: no parent known).
std::vector<FounderRun> inheritFounders(const Haplotype& child, const std::vector<FounderRun>* first,
                                        const std::vector<FounderRun>* second) {
    std::vector<FounderRun> runs;
    const int n = static_cast<int>(child.size());
    std::size_t next[2] = {0, 0};
    const std::vector<FounderRun>* source[2] = {first, second};
    for (int start = 0; start < n;) {
        const std::uint8_t origin = child.origin(static_cast<std::size_t>(start));
        int end = start + 1;
        while (end < n && child.origin(static_cast<std::size_t>(end)) == origin) ++end;
        if (origin > 1 || !source[origin]) {
            appendFounderRun(runs, start, end, -1, 0);
        } else {
            const std::vector<FounderRun>& parent = *source[origin];
            std::size_t& k = next[origin];
            while (k < parent.size() && parent[k].snps.end <= start) ++k;
            int covered = start;
            for (std::size_t j = k; j < parent.size() && parent[j].snps.start < end; ++j) {
                const int from = std::max(start, parent[j].snps.start), to = std::min(end, parent[j].snps.end);
                appendFounderRun(runs, covered, from, -1, 0);
                appendFounderRun(runs, from, to, parent[j].founder, parent[j].haplotype);
                covered = std::max(covered, to);
            }
            appendFounderRun(runs, covered, end, -1, 0);
        }
        start = end;
    }
    return runs;
}

}  // namespace

std::vector<MemberDescent> founderDescent(const AnalysisState& state) {
    const auto& members = state.members;
    std::vector<MemberDescent> result(members.size());
    std::unordered_map<std::string, std::size_t> firstWithId;
    for (std::size_t i = 0; i < members.size(); ++i) firstWithId.emplace(members[i].id, i);
    std::vector<int> founderAt(members.size(), -1);
    for (std::size_t j = 0; j < state.founderMembers.size(); ++j) {
        if (state.founderMembers[j] < founderAt.size()) founderAt[state.founderMembers[j]] = static_cast<int>(j);
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        const PedigreeMember& member = members[i];
        MemberDescent& descent = result[i];
        if (founderAt[i] >= 0) {
            appendFounderRun(descent.haplotype1, 0, static_cast<int>(member.haplotype1.size()), founderAt[i], 0);
            appendFounderRun(descent.haplotype2, 0, static_cast<int>(member.haplotype2.size()), founderAt[i], 1);
            continue;
        }
        auto parent = [&](const std::string& id) -> const MemberDescent* {
            const auto it = firstWithId.find(id);
            return it != firstWithId.end() && it->second < i ? &result[it->second] : nullptr;
        };
        const MemberDescent* father = parent(member.fatherId);
        const MemberDescent* mother = parent(member.motherId);
        descent.haplotype1 = inheritFounders(member.haplotype1, father ? &father->haplotype1 : nullptr,
                                             father ? &father->haplotype2 : nullptr);
        descent.haplotype2 = inheritFounders(member.haplotype2, mother ? &mother->haplotype1 : nullptr,
                                             mother ? &mother->haplotype2 : nullptr);
    }
    return result;
}

std::vector<CarrierStretches> diseaseStretches(const AnalysisState& state) {
    const auto& members = state.members;
    std::vector<CarrierStretches> result(members.size());
    // The first member of each id, as findFather and findMother take it.
    std::unordered_map<std::string, std::size_t> firstWithId;
    for (std::size_t i = 0; i < members.size(); ++i) firstWithId.emplace(members[i].id, i);
    std::vector<bool> founder(members.size(), false);
    for (std::size_t f : state.founderMembers) {
        if (f < founder.size()) founder[f] = true;
    }

    for (std::size_t i = 0; i < members.size(); ++i) {
        const PedigreeMember& member = members[i];
        CarrierStretches& stretches = result[i];
        stretches.member = i;
        if (founder[i]) {
            if (i == state.carrierMember) {
                appendRun(stretches.haplotype1, 0, static_cast<int>(member.haplotype1.size()));
            }
            continue;
        }
        auto parent = [&](const std::string& id) -> const CarrierStretches* {
            const auto it = firstWithId.find(id);
            return it != firstWithId.end() && it->second < i ? &result[it->second] : nullptr;
        };
        if (const CarrierStretches* father = parent(member.fatherId)) {
            stretches.haplotype1 = inherit(member.haplotype1, father->haplotype1, father->haplotype2);
        }
        if (const CarrierStretches* mother = parent(member.motherId)) {
            stretches.haplotype2 = inherit(member.haplotype2, mother->haplotype1, mother->haplotype2);
        }
    }
    return result;
}

namespace {

/// The run of SNPs around `snp` that `runs` and `other` together cover (a
/// member's two copies), or an empty segment when neither covers `snp`.
Segment coveredAround(const std::vector<Segment>& runs, const std::vector<Segment>& other, int snp) {
    std::optional<Segment> around;
    // Grow over every run that overlaps or touches what is covered so far
    // until none does: runs of one copy never touch, so it is the other
    // copy's runs that carry the growth on, a few rounds at most.
    for (bool grew = true; grew;) {
        grew = false;
        for (const std::vector<Segment>* copy : {&runs, &other}) {
            for (const Segment& run : *copy) {
                const bool reaches = around ? run.start <= around->end && run.end >= around->start
                                            : run.start <= snp && snp < run.end;
                if (!reaches || (around && run.start >= around->start && run.end <= around->end)) continue;
                around = around ? Segment{std::min(around->start, run.start), std::max(around->end, run.end)} : run;
                grew = true;
            }
        }
    }
    return around.value_or(Segment{snp, snp});
}

}  // namespace

std::optional<Segment> detectableRegion(const std::vector<CarrierStretches>& stretches,
                                        std::span<const std::size_t> affected, int diseaseSnp) {
    std::optional<Segment> region;
    for (std::size_t member : affected) {
        if (member >= stretches.size()) continue;
        const CarrierStretches& s = stretches[member];
        const Segment around = coveredAround(s.haplotype1, s.haplotype2, diseaseSnp);
        if (around.length() == 0) continue;  // no carrier at the disease SNP: shares nothing by descent
        region = region ? Segment{std::max(region->start, around.start), std::min(region->end, around.end)} : around;
    }
    return region;
}

}  // namespace varnock
