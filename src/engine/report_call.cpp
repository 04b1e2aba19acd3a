/*
 * Turns a request into a table by checking it, filling in what the caller left out, and choosing
 * one of two scorers. One input with a format sends the whole call to the scorer by name;
 * otherwise it compares identifiers.
 */
#include "engine/report_call.hpp"

#include <algorithm>
#include <stdexcept>

#include "engine/identifier_call.hpp"
#include "engine/named_call.hpp"

namespace clusterscore::report {

namespace {

// For a caller that wants no detail.
class NoDetails final : public ClusterDetails {
  public:
    bool wanted() const override { return false; }
    DetailSink sinkFor(std::size_t, const std::string&, const ClusterNames&, const ClusterNames&,
                       unsigned) override {
        return {};
    }
};

}  // namespace

ReportTable scoreReport(const ReportRequest& request) {
    if (request.inputs.size() < 2)
        throw std::invalid_argument("a report call takes a reference and at least one run");
    // The caller's request is const, so the defaults go into a copy; a copied label input still
    // views the caller's own labels.
    ReportRequest call = request;
    call.threads = std::max(1u, request.threads);
    if (!call.messages) call.messages = [](const std::string&) {};
    NoDetails none;
    ClusterDetails& details = request.details != nullptr ? *request.details : none;
    SharedProgress silent;
    SharedProgress& progress = request.progress != nullptr ? *request.progress : silent;
    // What counts is whether a format is present, not which one it is.
    const bool named = std::any_of(call.inputs.begin(), call.inputs.end(),
                                   [](const ReportInput& input) { return formatOf(input); });
    if (!named && !call.reads.empty())
        throw std::invalid_argument("a reads file takes inputs that name their reads");
    return named ? scoreNamed(call, details, progress) : scoreIdentifiers(call, details, progress);
}

}  // namespace clusterscore::report
