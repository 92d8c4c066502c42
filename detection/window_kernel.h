// The fast window test behind detect(): the same verdict as the plain scans
// of detectPlain() for one window, computed on bit-packed letters.
//
// Within a window, every SNP's panel letters are numbered (class 0, 1, ...)
// and each haplotype becomes a few bit planes of 64 SNPs per word, so that
// "haplotype h carries letter L" over 64 SNPs is a handful of XORs. The
// mismatch counters of one (record, candidate, partner) triple are popcounts
// of masks built from those equalities.
//
// Because the counters only grow, a plain scan fails exactly when its final
// counts break the budget, provided it applied the test at least once. The
// test is skipped only while nothing has been counted (unordered SNPs), so a
// scan with all-zero counts passes unless the window holds an oriented SNP
// (code other than 0) and the budget is negative; a code of -1 fails every
// oriented scan. The kernel decides on final counts with those exceptions.
//
// Most (candidate, partner) pairs are ruled out without an exact count: at a
// homozygous unordered SNP whose panel holds at most one letter besides the
// genotype's, the candidate gains a candidate mismatch exactly when it
// differs from the genotype and the partner a partner mismatch exactly when
// it does; at oriented SNPs each side is compared with a fixed letter. Those
// lower bounds depend on one haplotype only, so candidates and partners are
// filtered per record in linear time and exact counts are taken only for the
// few pairs that survive.
//
// The kernel reads the panel, records and codes it is given and nothing else.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "detection/detect.h"
#include "state/analysis_state.h"

namespace varnock {

/// Sixteen letters, compared all at once.
using Bytes16 = signed char __attribute__((vector_size(16)));

/// One window's panel letters, numbered per SNP and bit-packed per
/// haplotype: what the kernel compares records and haplotypes with. Built
/// from a larger panel it serves any subset of its haplotypes: a letter only
/// the left-out haplotypes carry differs from every kept one, as an absent
/// letter does, and the extra letters only make the per-haplotype lower
/// bounds weaker, never wrong.
struct WindowPlanes {
    int lo = 0, hi = 0;
    std::size_t words = 0;
    int planes = 0;
    bool general = false;                  ///< a SNP of the window has three letters or more
    std::vector<char> first, second;       ///< two-letter windows: class 0 and 1 letters per SNP
    std::vector<std::uint16_t> classOf;    ///< general windows: 256 entries per SNP, 0xFFFF for a letter not present
    std::vector<std::uint16_t> classCount; ///< per SNP: distinct panel letters
    std::vector<std::uint64_t> bits;       ///< per haplotype, per word, per plane

    /// Numbers the letters of SNPs [lo, hi) of `panel`; `scratch` holds the
    /// window's letters meanwhile.
    void build(std::span<const Haplotype> panel, int lo, int hi, std::vector<char>& scratch);
    /// Letter class at window SNP i, 0xFFFF for a letter no haplotype has.
    std::uint16_t classAt(std::size_t i, char letter) const;
};

/// The planes of the windows [q, min(q + window, end)), q = first, first +
/// window, ..., of a panel, built once for the detections of many runs whose
/// panels are this one less some haplotypes (the replicates of a power
/// study, each leaving out its founders' columns).
class PreparedPanel {
public:
    PreparedPanel() = default;
    PreparedPanel(std::span<const Haplotype> panel, int first, int end, int window);
    /// The planes of window [lo, hi), or null when it is not one prepared.
    const WindowPlanes* find(int lo, int hi) const;
    /// Whether these windows were prepared from `panel` itself.
    bool preparedFrom(std::span<const Haplotype> panel) const {
        return panel.data() == source_ && panel.size() == haplotypes_;
    }

private:
    const Haplotype* source_ = nullptr;
    std::size_t haplotypes_ = 0;
    int first_ = 0, end_ = 0, window_ = 1;
    std::vector<WindowPlanes> windows_;
};

class WindowKernel {
public:
    /// The panel is the haplotypes `rows` of `storage`, in this order. The
    /// spans must outlive the kernel. `codes` is read only when some record
    /// has status 0. `prepared`, when given, was prepared from `storage`, and
    /// the windows it holds are not built again; the others are built from
    /// all of `storage`.
    WindowKernel(std::span<const Haplotype> storage, std::span<const int> rows,
                 std::span<const GenotypeRecord> records, std::span<const int> codes, double tolerance,
                 RecordRules rules, const PreparedPanel* prepared = nullptr);

    /// True when some panel haplotype, as candidate, passes every record over
    /// SNP indices [lo, hi) (all but `rules.tolerated` of the affected ones),
    /// exactly as detectPlain() decides it.
    bool accepts(int lo, int hi);

private:
    /// One record's view of the current window.
    struct RecordMasks {
        const GenotypeRecord* record = nullptr;
        bool oriented = false;          ///< affected: orientedPairFits, else pairFits
        std::vector<std::uint64_t> a;   ///< per word: planes of the first letter's class
        std::vector<std::uint64_t> b;   ///< per word: planes of the second letter's class
        std::vector<std::uint64_t> aAbsent, bAbsent;  ///< letter not in the panel here
        std::vector<std::uint64_t> hom, het;  ///< unordered SNPs, homozygous or not
        std::vector<std::uint64_t> fixedHom;  ///< hom SNPs where the lower bounds are exact
        std::vector<std::uint64_t> oriented1; ///< oriented SNPs (code other than 0)
        std::vector<std::uint64_t> xIsA;      ///< oriented SNPs whose partner letter is `a`
        std::vector<std::uint64_t> yIsA;      ///< oriented SNPs whose candidate letter is `a`
        std::vector<int> partners;            ///< haplotypes that may serve as partner
        /// Unaffected records: missing calls in the window, each a mismatch
        /// of both the candidate and the partner whatever they carry (an
        /// affected record's missing calls count nothing and are in no mask).
        long long missedBoth = 0;
        /// How far the current window's masks and partners are made: a
        /// record is looked at only when some candidate gets to it.
        enum class State { Unbuilt, Built, Partnered } state = State::Unbuilt;
    };

    /// Candidate k's equality with a record's letters, per word.
    struct CandidateView {
        std::vector<std::uint64_t> ca, cb;
        long long orientedMisses = 0;  ///< candidate mismatches at oriented SNPs
    };

    void buildRecord(RecordMasks& r, int lo) const;
    /// Builds r's masks for the current window if not yet built, and its
    /// partners too when `partners`.
    RecordMasks& ready(RecordMasks& r, bool partners) const;
    std::uint64_t differs(int h, std::size_t w, const std::vector<std::uint64_t>& target,
                          const std::vector<std::uint64_t>& absent) const;
    std::uint64_t differsHaplotypes(int h, int k, std::size_t w) const;
    void choosePartners(RecordMasks& r) const;
    bool candidateMayFit(const RecordMasks& r, int k, CandidateView& view) const;
    bool fits(const RecordMasks& r, const CandidateView& view, int k, int j) const;

    std::span<const Haplotype> storage_;
    std::span<const int> panelRows_;
    std::span<const GenotypeRecord> records_;
    std::span<const int> codes_;
    double tolerance_;
    RecordRules rules_;
    std::size_t affectedCount_ = 0;

    const PreparedPanel* prepared_ = nullptr;

    // Current window: its planes (built here or prepared).
    const WindowPlanes* current_ = nullptr;
    WindowPlanes own_;
    std::vector<char> window_;               ///< the window's letters while building
    std::size_t words_ = 0;
    int planes_ = 0;
    long long budget_ = 0;
    long long bound_ = 0;  ///< max(budget, 0): what a fitting pair's counters stay within
    const std::uint64_t* bits_ = nullptr;    ///< current_->bits
    std::vector<RecordMasks> recordMasks_;
    std::vector<CandidateView> views_;
    /// The order records are asked about a candidate in: the last to rule
    /// one out comes first.
    std::vector<std::size_t> order_;
    int lo_ = 0;
};

}  // namespace varnock
