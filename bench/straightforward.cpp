// The straightforward yardstick: the scoring written the plain way, with standard streams, a
// hash map per file and dense overlap rows. It is the correctness and speed reference the fast
// tool is measured against.
//
//   straightforward REFERENCE CLUSTERS
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Scores a clustering against a reference clustering and prints sensitivity, precision and their
// harmonic mean. Each file becomes a map from read to cluster number, one cluster per non-empty
// line, with a count of its tokens. The reference's map is then walked and every read found in
// both files is tallied in two overlap tables, one with a row per reference cluster, the other its
// transpose. The sums of the row maxima are the numerators of the two scores. Bad input travels as
// an exception to main, which exits with 1.
struct ClusterFile {
    std::unordered_map<std::uint32_t, std::uint32_t> readCluster;  // first occurrence wins
    std::uint32_t clusterCount = 0;
    std::uint64_t tokenCount = 0;
};

// A trailing space adds no piece, but two spaces in a row give an empty one, which toInt then
// rejects.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> pieces;
    std::istringstream ss(line);
    std::string piece;
    while (std::getline(ss, piece, ' '))
        pieces.push_back(piece);
    return pieces;
}

// std::stoi stops at the first non-digit after the number, so "12x" reads as 12; values beyond
// int's range end in the error.
int toInt(const std::string& piece, const std::string& path, std::uint64_t lineNumber) {
    try {
        return std::stoi(piece);
    } catch (const std::logic_error& e) {  // invalid_argument or out_of_range
        throw std::runtime_error(path + ":" + std::to_string(lineNumber) +
                                 ": bad read identifier '" + piece + "' (" + e.what() + ")");
    }
}

ClusterFile readClusterFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot open");
    ClusterFile file;
    std::string line;
    std::uint64_t lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        const std::vector<std::string> pieces = split(line);
        // An empty line takes no cluster number, though lineNumber has already counted it for
        // messages.
        if (pieces.empty()) continue;
        for (const std::string& piece : pieces) {
            const auto read = static_cast<std::uint32_t>(toInt(piece, path, lineNumber));
            // Repeats count here even though the map keeps just the first, so tokenCount can
            // exceed the map's size.
            ++file.tokenCount;
            if (file.readCluster.find(read) == file.readCluster.end()) {
                file.readCluster[read] = file.clusterCount;
            }
        }
        ++file.clusterCount;
    }
    return file;
}

using Rows = std::vector<std::vector<std::uint32_t>>;

void count(Rows& rows, std::uint32_t row, std::uint32_t column, std::uint32_t columns) {
    // Rows are allocated at their first overlap; one left empty marks a cluster sharing no read,
    // which sumOfRowMaxima must skip before dereferencing the maximum.
    if (rows[row].empty()) rows[row].assign(columns, 0);
    ++rows[row][column];
}

std::uint64_t sumOfRowMaxima(const Rows& rows) {
    std::uint64_t sum = 0;
    for (const auto& row : rows) {
        if (!row.empty()) sum += *std::max_element(row.begin(), row.end());
    }
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: straightforward REFERENCE CLUSTERS\n";
        return 2;
    }
    try {
        const ClusterFile first = readClusterFile(argv[1]);
        const ClusterFile second = readClusterFile(argv[2]);
        Rows firstRows(first.clusterCount), secondRows(second.clusterCount);
        std::uint64_t missingReads = 0;
        for (const auto& [read, firstCluster] : first.readCluster) {
            const auto found = second.readCluster.find(read);
            if (found == second.readCluster.end()) {
                ++missingReads;
                continue;
            }
            count(firstRows, firstCluster, found->second, second.clusterCount);
            count(secondRows, found->second, firstCluster, first.clusterCount);
        }
        // With reference lines "1 2 3" and "4" against "1 2" and "3 5", read 4 is missing:
        // sensitivity is 2 / (1 + 4) = 0.4 and precision (2 + 1) / 4 = 0.75.
        const float sensitivity = static_cast<float>(sumOfRowMaxima(firstRows)) /
                                  static_cast<float>(missingReads + second.tokenCount);
        const float precision =
            static_cast<float>(sumOfRowMaxima(secondRows)) / static_cast<float>(second.tokenCount);
        const float fMeasure = ((precision + precision) * sensitivity) / (sensitivity + precision);
        std::cout << "Sensitivity " << static_cast<double>(sensitivity) << std::endl;
        std::cout << "Precision " << static_cast<double>(precision) << std::endl;
        std::cout << "F-measure " << static_cast<double>(fMeasure) << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "straightforward: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
