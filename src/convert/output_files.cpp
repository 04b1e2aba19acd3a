/*
 * Splits the flat read list into lines by cluster: ends {2, 5} put reads[0..1] on one line,
 * reads[2..4] on the next.
 */
#include "convert/output_files.hpp"

namespace clusterscore {

void writeClusters(OutputFile& out, const Clustering& clustering) {
    std::uint64_t start = 0;
    for (const std::uint64_t end : clustering.clusterEnd) {
        for (std::uint64_t i = start; i < end; ++i) {
            if (i > start) out.append(' ');
            out.appendIdentifier(clustering.reads[i]);
        }
        out.append('\n');
        start = end;
    }
}

}  // namespace clusterscore
