/*
 * Builds the report's HTML page as one string, with its style sheet and SVG charts inline.
 * reportPage appends the head, the table of runs, the glossary, the score chart and then a section
 * per run, so the order of its steps is the order on the page. The chart functions turn scores and
 * read counts into pixels and hand them to small helpers that append SVG elements. Those helpers
 * insert text as they get it, so a name is cut first, then escaped once, before it reaches them; a
 * cut made after escaping could split an entity.
 */
#include "writing/report_page.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "util/score_text.hpp"
#include "util/utf8_text.hpp"

namespace clusterscore::report {

namespace {

// Okabe and Ito's palette, in an order whose neighbours differ in lightness as well as hue.
constexpr const char* kPalette[] = {"#0072B2", "#E69F00", "#009E73", "#CC79A7",
                                    "#56B4E9", "#D55E00", "#F0E442", "#000000"};
constexpr const char* kOtherColour = "#BBBBBB";
// In the order of the scores array in scoreChart. The index also picks the colour from kPalette,
// so F-measure, at 2, is drawn in #009E73.
constexpr const char* kScoreNames[] = {"sensitivity", "precision", "F-measure"};

// The selectors are tied to the class names that the functions below write; renaming one side
// alone drops the styling without any error. On screen the first column of the table of runs stays
// in place while the rest scrolls, in print it is static again. The colour-adjust properties ask
// the browser to keep the fills, without which the printed charts could lose their colours.
constexpr const char* kStyle = R"(
body { font-family: sans-serif; color: #111; background: #fff; margin: 2em; max-width: 80em; }
h1 { font-size: 1.5em; } h2 { font-size: 1.25em; margin-top: 2em; } h3 { font-size: 1.05em; }
table { border-collapse: collapse; font-size: 0.85em; }
th, td { border: 1px solid #999; padding: 0.2em 0.4em; }
td { text-align: right; font-variant-numeric: tabular-nums; } td:first-child { text-align: left; }
th { background: #eee; }
div.wide { overflow-x: auto; }
table.runs th, table.runs td { padding: 0.2em 0.3em; } table.runs td { white-space: nowrap; }
table.runs td:first-child { min-width: 12em; max-width: 16em; white-space: normal;
  overflow-wrap: anywhere; background: #fff; }
table.runs td:first-child, table.runs th:first-child { position: sticky; left: 0; }
p.note { color: #444; font-size: 0.9em; }
p.call { color: #444; font-size: 0.85em; overflow-wrap: anywhere; }
dl.glossary { display: grid; grid-template-columns: max-content 1fr; gap: 0.1em 1em;
  font-size: 0.85em; margin: 0.8em 0; }
dl.glossary dt { font-weight: bold; } dl.glossary dd { margin: 0; }
svg { display: block; margin: 0.5em 0 1em; max-width: 100%; height: auto; }
svg text { font-family: sans-serif; font-size: 11px; fill: #111; }
svg .title { font-size: 12px; font-weight: bold; }
svg .axis { stroke: #111; stroke-width: 1; }
svg .grid { stroke: #ccc; stroke-width: 1; }
svg rect.bar { stroke: #fff; stroke-width: 0.5; }
section.run { break-inside: avoid-page; }
@media (max-width: 40em) {
  body { margin: 0.6em; }
  table.runs td:first-child { min-width: 7em; max-width: 9em; }
}
@media print {
  body { margin: 0; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  section.run, svg { break-inside: avoid; }
  div.wide { overflow: visible; }
  table.runs { width: 100%; font-size: 6.5pt; }
  table.runs th, table.runs td { padding: 0.1em 0.2em; }
  table.runs th { overflow-wrap: anywhere; }
  table.runs td:first-child { min-width: 0; max-width: none; }
  table.runs td:first-child, table.runs th:first-child { position: static; }
}
)";

// Text for HTML, in an element or an attribute: bytes read as UTF-8, each byte that is not
// UTF-8 as the Latin-1 character of its number (util/utf8_text.hpp), and control characters,
// which HTML does not take, written as U+FFFD, so that the page is always well-formed UTF-8.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceLength(text, at);
        const auto c = static_cast<unsigned char>(text[at]);
        // Four cases: the controls below 0x20, tab and line feed included; DEL; a stray byte from
        // 0x80 to 0x9F, which as Latin-1 would be a control too; and those same controls properly
        // encoded. The bytes C2 85 thus become one U+FFFD, while a lone E9 goes on to the Latin-1
        // branch.
        const bool control =
            c < 0x20 || c == 0x7f || (length == 0 && c < 0xA0) ||
            (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0);
        if (control) {
            out += "\uFFFD";
        } else if (length == 0) {
            appendLatin1(out, c);
        } else if (length > 1) {
            out.append(text, at, length);
        } else {
            switch (c) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '"':
                    out += "&quot;";
                    break;
                case '\'':
                    out += "&#39;";
                    break;
                default:
                    out += static_cast<char>(c);
            }
        }
        // A byte that is not UTF-8 has length 0 and still has to be stepped over, or the loop
        // would never end.
        at += std::max<std::size_t>(length, 1);
    }
    return out;
}

// A name as a title (a tooltip) shows it: whole up to a bound that keeps the page's size.
std::string titleName(const std::string& name) {
    return escaped(cutInMiddle(name, kTitleNameBytes));
}

// A title attribute holding `name` where `shown` is a cut of it, nothing where it is whole.
std::string titleIfCut(const std::string& name, const std::string& shown) {
    // Both names are compared unescaped, so `shown` must not be escaped yet: with an ampersand in
    // the name it would differ, and a title would appear though nothing was cut.
    return shown == name ? "" : " title=\"" + titleName(name) + "\"";
}

// An argument as a POSIX shell reads it back: as it is when it holds only characters that
// need no quoting, in single quotes otherwise, and where it holds a control byte or one that
// is not UTF-8, in $'...' with those bytes as \xHH.
std::string shellQuoted(const std::string& argument) {
    constexpr std::string_view kPlain =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_@%+=:,./-";
    // An empty argument has to go on to the quoting and come out as two single quotes; written as
    // it is, it would vanish from the command line.
    if (!argument.empty() && argument.find_first_not_of(kPlain) == std::string::npos)
        return argument;
    // The first pass only picks the form: a single control byte or byte that is not UTF-8 puts the
    // whole argument into $'...'.
    bool bytes = false;
    for (std::size_t at = 0; at < argument.size();) {
        const std::size_t length = utf8SequenceLength(argument, at);
        const auto c = static_cast<unsigned char>(argument[at]);
        if (length == 0 || c < 0x20 || c == 0x7f) bytes = true;
        at += std::max<std::size_t>(length, 1);
    }
    if (!bytes) {
        std::string quoted = "'";
        // Nothing can be escaped inside single quotes, so a quote closes the string, stands
        // escaped outside it and opens the next one: it's becomes 'it'\''s'. A backslash needs no
        // care here.
        for (const char c : argument)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }
    std::string quoted = "$'";
    for (std::size_t at = 0; at < argument.size();) {
        const std::size_t length = utf8SequenceLength(argument, at);
        const auto c = static_cast<unsigned char>(argument[at]);
        if (length == 0 || c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            quoted += hex;
            ++at;
            continue;
        }
        // Unlike in plain single quotes, a backslash is special inside $'...', so it is escaped as
        // well as the quote.
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted.append(argument, at, length);
        at += length;
    }
    return quoted + "'";
}

// `format` must hold one conversion for a double. Text past 39 characters would be cut; the
// default format needs at most 13.
std::string number(double value, const char* format = "%.6g") {
    char text[40];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Rounds halves away from zero before printing, so that 0.25 becomes 0.3; printed directly, the
// tie would be left to the library's rounding.
std::string coordinate(double value) {
    return number(std::round(value * 10) / 10, "%.1f");
}

std::string count(std::uint64_t value) {
    return std::to_string(value);
}

std::string plural(std::uint64_t n, std::string_view one, std::string_view many) {
    return count(n) + " " + std::string(n == 1 ? one : many);
}

// Negative sizes are drawn as 0, since SVG takes no negative width or height. `fill`, `attributes`
// and `title` go in as they are, so the caller escapes any name in them. Browsers show the title
// element as the bar's tooltip.
void rect(std::string& out, double x, double y, double width, double height, std::string_view fill,
          std::string_view attributes, std::string_view title) {
    out += "<rect class=\"bar\" x=\"" + coordinate(x) + "\" y=\"" + coordinate(y) + "\" width=\"" +
           coordinate(std::max(width, 0.0)) + "\" height=\"" + coordinate(std::max(height, 0.0)) +
           "\" fill=\"" + std::string(fill) + "\" " + std::string(attributes) + "><title>" +
           std::string(title) + "</title></rect>\n";
}

void text(std::string& out, double x, double y, std::string_view content,
          std::string_view attributes = "") {
    out += "<text x=\"" + coordinate(x) + "\" y=\"" + coordinate(y) + "\" " +
           std::string(attributes) + ">" + std::string(content) + "</text>\n";
}

// `kind` is a class of kStyle, axis or grid, which gives the line its stroke; without one an SVG
// line stays invisible.
void line(std::string& out, double x1, double y1, double x2, double y2, std::string_view kind) {
    out += "<line class=\"" + std::string(kind) + "\" x1=\"" + coordinate(x1) + "\" y1=\"" +
           coordinate(y1) + "\" x2=\"" + coordinate(x2) + "\" y2=\"" + coordinate(y2) + "\"/>\n";
}

// The viewBox repeats the size, so that the drawing scales when kStyle narrows it to the page.
// `label` must be escaped already, and the caller closes the element.
std::string svgOpen(double width, double height, std::string_view label) {
    return "<svg role=\"img\" width=\"" + coordinate(width) + "\" height=\"" + coordinate(height) +
           "\" viewBox=\"0 0 " + coordinate(width) + " " + coordinate(height) + "\" aria-label=\"" +
           std::string(label) + "\">\n";
}

// A vertical axis from 0 to 1 at x = left, over [top, top + height], with grid lines.
void unitAxis(std::string& out, double left, double top, double height, double right,
              std::string_view title) {
    // Ticks are counted in whole numbers, so that the last lands exactly on 1. With a top of 40
    // and a height of 220, tick 1 is at 260 - 44 = 216. Tick 0 gets no grid line, as the
    // horizontal axis is drawn there.
    for (int tick = 0; tick <= 5; ++tick) {
        const double y = top + height - height * tick / 5.0;
        if (tick > 0) line(out, left, y, right, y, "grid");
        line(out, left - 4, y, left, y, "axis");
        text(out, left - 7, y + 4, number(tick / 5.0, "%.1f"), "text-anchor=\"end\"");
    }
    line(out, left, top, left, top + height, "axis");
    line(out, left, top + height, right, top + height, "axis");
    out += "<text transform=\"translate(" + coordinate(left - 40) + "," +
           coordinate(top + height / 2) + ") rotate(-90)\" text-anchor=\"middle\">" +
           std::string(title) + "</text>\n";
}

void legendEntry(std::string& out, double x, double y, std::string_view fill,
                 std::string_view label) {
    // The swatch has no bar class: the white stroke that kStyle gives bars would override the dark
    // outline set here. `y` is the label's baseline, and the swatch starts 9 above it.
    out += "<rect x=\"" + coordinate(x) + "\" y=\"" + coordinate(y - 9) +
           "\" width=\"10\" height=\"10\" fill=\"" + std::string(fill) +
           "\" stroke=\"#111\" stroke-width=\"0.5\"/>\n";
    text(out, x + 14, y, label);
}

std::string runTable(const std::vector<RunRow>& rows) {
    std::string out = "<div class=\"wide\"><table class=\"runs\">\n<thead><tr>";
    for (const ReportColumn& column : reportColumns())
        out += "<th>" + escaped(column.name) + "</th>";
    out += "</tr></thead>\n<tbody>\n";
    // Relies on reportCells giving the cells in the order of reportColumns, the run's name first.
    // Only the name is cut to its drawn form.
    for (std::size_t r = 0; r < rows.size() && r < kListedRuns; ++r) {
        const std::vector<std::string> cells = reportCells(rows[r]);
        const std::string run = drawnName(cells[0]);
        out += "<tr><td" + titleIfCut(cells[0], run) + ">" + escaped(run) + "</td>";
        for (std::size_t c = 1; c < cells.size(); ++c)
            out += "<td>" + escaped(cells[c]) + "</td>";
        out += "</tr>\n";
    }
    out += "</tbody>\n</table></div>\n";
    if (rows.size() > kListedRuns) {
        out += "<p class=\"note\">The table lists the first " + count(kListedRuns) + " of " +
               count(rows.size()) + " runs; the report on standard output lists them all.</p>\n";
    }
    return out;
}

// What each column of the table holds, from the list that the table is made from.
std::string glossary() {
    std::string out = "<dl class=\"glossary\">\n";
    for (const ReportColumn& column : reportColumns()) {
        out +=
            "<dt>" + escaped(column.name) + "</dt><dd>" + escaped(column.description) + "</dd>\n";
    }
    out +=
        "</dl>\n<p class=\"note\">Sensitivity, precision and F-measure are clusterscore's; ari "
        "to fmi are scikit-learn's, taken over the reference's distinct reads, a reference read "
        "that the run lacks counting as a cluster of its own.</p>\n";
    return out;
}

// A run's name under a bar: its start and its end, cut in the middle at characters.
std::string axisLabel(const std::string& run) {
    return cutInMiddle(run, 24);
}

std::string scoreChart(const std::vector<RunRow>& rows) {
    const std::size_t runs = std::min(rows.size(), kChartedRuns);
    const double left = 150, top = 40, height = 220, group = 64, bar = 16;
    // A group of 64 holds three bars of 16 and a space of 8 on each side. Five runs need 150 + 320
    // + 20 = 490 and get the least width of 520; six widen the chart to 554.
    const double width = std::max(520.0, left + group * static_cast<double>(runs) + 20);
    const double bottom = 150;
    std::string out =
        svgOpen(width, top + height + bottom, "Sensitivity, precision and F-measure per run");
    text(out, 10, 14, "Scores per run", "class=\"title\"");
    for (int s = 0; s < 3; ++s)
        legendEntry(out, left + 110.0 * s, 32, kPalette[s], kScoreNames[s]);
    unitAxis(out, left, top, height, width - 10, "score (0 to 1)");
    for (std::size_t r = 0; r < runs; ++r) {
        const RunRow& row = rows[r];
        const float scores[] = {row.sensitivity, row.precision, row.fMeasure};
        const double x0 = left + group * static_cast<double>(r) + 8;
        const std::string name = escaped(drawnName(row.run));
        const std::string title = titleName(row.run);
        const std::string label = axisLabel(row.run);
        for (int s = 0; s < 3; ++s) {
            const std::string shown = scoreText(scores[s]);
            // A NaN score gets a bar of height 0 that still carries what scoreText makes of it. It
            // is replaced before the clamp, which would let NaN through into the coordinates. A
            // score of 0.5 gives a height of 110 and a top edge at 260 - 110 = 150.
            const double value = std::isnan(scores[s]) ? 0.0 : static_cast<double>(scores[s]);
            const double h = height * std::clamp(value, 0.0, 1.0);
            rect(out, x0 + bar * s, top + height - h, bar, h, kPalette[s],
                 "data-run=\"" + name + "\" data-score=\"" + kScoreNames[s] + "\" data-value=\"" +
                     shown + "\"",
                 title + ": " + kScoreNames[s] + " " + shown);
        }
        // Translating before rotating turns the label about its own end, which stands below the
        // middle of the three bars, at x0 + 24. From there it runs to the lower left, into the
        // margins that `left` and `bottom` leave; a longer axisLabel would need wider ones.
        out += "<text transform=\"translate(" + coordinate(x0 + bar * 1.5) + "," +
               coordinate(top + height + 12) + ") rotate(-40)\" text-anchor=\"end\">" +
               (label == row.run ? "" : "<title>" + title + "</title>") + escaped(label) +
               "</text>\n";
    }
    text(out, left, top + height + bottom - 8, "run", "");
    out += "</svg>\n";
    if (rows.size() > kChartedRuns) {
        out += "<p class=\"note\">The chart draws the first " + count(kChartedRuns) + " of " +
               count(rows.size()) + " runs.</p>\n";
    }
    return out;
}

std::string binLabel(const SizeBin& bin) {
    return bin.from == bin.to ? count(bin.from) : count(bin.from) + "\u2013" + count(bin.to);
}

// `run` must be escaped already, as it goes into the chart's label unchanged. Bars stand at equal
// steps by their index in `bins`, whatever sizes they cover.
std::string recoveryChart(const std::string& run, const RunPictures& pictures) {
    const double left = 70, top = 48, height = 200, slot = 44, bottom = 70;
    const double width =
        std::max(700.0, left + slot * static_cast<double>(pictures.bins.size()) + 20);
    std::string out =
        svgOpen(width, top + height + bottom, "Recovery by reference cluster size, " + run);
    text(out, 10, 14,
         "Recovery by reference cluster size: the mean share of a cluster's reads "
         "in its best run cluster",
         "class=\"title\"");
    legendEntry(out, left, 32, kPalette[0],
                "the mean over the bin's clusters of overlap \u00f7 size (1: every read in one run "
                "cluster)");
    unitAxis(out, left, top, height, width - 10, "mean overlap \u00f7 size");
    for (std::size_t b = 0; b < pictures.bins.size(); ++b) {
        const SizeBin& bin = pictures.bins[b];
        // `recovered` is the sum of the clusters' shares, so dividing by their number gives the
        // mean: 3.0 over 4 clusters is 0.75, a bar 150 high of 200. The division needs each bin to
        // hold at least one cluster.
        const double mean = bin.recovered / static_cast<double>(bin.clusters);
        const double x = left + slot * static_cast<double>(b) + 6;
        const double h = height * std::clamp(mean, 0.0, 1.0);
        const std::string label = binLabel(bin);
        rect(out, x, top + height - h, slot - 12, h, kPalette[0],
             "data-from=\"" + count(bin.from) + "\" data-to=\"" + count(bin.to) +
                 "\" data-clusters=\"" + count(bin.clusters) + "\" data-mean=\"" + number(mean) +
                 "\"",
             "size " + label + ": " + plural(bin.clusters, "cluster", "clusters") +
                 ", mean recovery " + number(mean, "%.4g"));
        text(out, x + (slot - 12) / 2, top + height - h - 4, "n=" + count(bin.clusters),
             "text-anchor=\"middle\" font-size=\"9\"");
        // Under the bar its smallest size: the bins double, so the axis reads as a log one.
        text(out, x + (slot - 12) / 2, top + height + 14, count(bin.from),
             "text-anchor=\"middle\" font-size=\"9\"");
    }
    text(out, left, top + height + 40,
         "reference cluster size, reads (log scale: a bin from each size shown to just below the "
         "next power of 2)");
    text(out, left, top + height + 56, "n: the reference clusters in the bin");
    out += "</svg>\n";
    return out;
}

// Horizontal bars, one per cluster, split into the parts its reads went to, the rest, and,
// set off and hatched, its lacking reads (those that the other side does not list).
std::string splitChart(const std::vector<ClusterBar>& bars, std::string_view title,
                       std::string_view side, std::string_view otherSide,
                       std::string_view lackingLabel, const std::string& run) {
    const double labelWidth = 230, plot = 460, rowHeight = 22, top = 52, gap = 8;
    // Starts at 1 so that the scale below never divides by 0, be it for want of bars or for sizes
    // of 0.
    std::uint64_t largest = 1;
    for (const ClusterBar& bar : bars)
        largest = std::max(largest, bar.size);
    // One scale for all bars, so that their lengths compare. The gap is taken off first, so that
    // the longest bar still ends within the plot when its lacking reads are set off. With a
    // largest size of 1000, 250 reads are 452 * 0.25 = 113 wide.
    const double scale = (plot - gap) / static_cast<double>(largest);
    const double height = top + rowHeight * static_cast<double>(bars.size()) + 40;
    const double width = labelWidth + plot + 30;
    std::string out = svgOpen(width, height, std::string(title) + ", " + run);
    text(out, 4, 14, title, "class=\"title\"");
    legendEntry(out, 4, 32, kPalette[0], std::string(otherSide) + " clusters, most reads first");
    legendEntry(out, 214, 32, kOtherColour, "the other " + std::string(otherSide) + " clusters");
    legendEntry(out, 400, 32, "url(#apart)", lackingLabel);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const ClusterBar& bar = bars[i];
        const double y = top + rowHeight * static_cast<double>(i);
        const std::string name = escaped(bar.cluster);
        out += "<g data-cluster=\"" + name + "\" data-size=\"" + count(bar.size) +
               "\" data-partners=\"" + count(bar.partners) + "\">\n";
        text(out, labelWidth - 6, y + 14,
             name + " (" + count(bar.size) + ", " + count(bar.partners) + ")",
             "text-anchor=\"end\"");
        // `x` runs along the bar: each piece starts where the one before it ended, so the order of
        // drawing is the order from left to right.
        double x = labelWidth;
        for (std::size_t p = 0; p < bar.parts.size(); ++p) {
            const ClusterPart& part = bar.parts[p];
            const double w = scale * static_cast<double>(part.reads);
            const std::string partName = escaped(part.cluster);
            // Colours go by rank and not by cluster, so one cluster can have different colours in
            // two bars. A ninth part would start again with the first colour.
            rect(out, x, y + 3, w, rowHeight - 6, kPalette[p % std::size(kPalette)],
                 "data-kind=\"part\" data-cluster=\"" + partName + "\" data-reads=\"" +
                     count(part.reads) + "\"",
                 std::string(otherSide) + " cluster " + partName + ": " +
                     plural(part.reads, "read", "reads"));
            x += w;
        }
        if (bar.otherReads > 0) {
            const double w = scale * static_cast<double>(bar.otherReads);
            // `partners` counts the drawn parts as well: 12 partners with 8 parts drawn leave 4.
            // The subtraction is unsigned and relies on `partners` not being the smaller.
            const std::size_t others = bar.partners - bar.parts.size();
            rect(out, x, y + 3, w, rowHeight - 6, kOtherColour,
                 "data-kind=\"other\" data-clusters=\"" + count(others) + "\" data-reads=\"" +
                     count(bar.otherReads) + "\"",
                 plural(others, std::string(otherSide) + " cluster more",
                        std::string(otherSide) + " clusters more") +
                     ": " + plural(bar.otherReads, "read", "reads"));
            x += w;
        }
        // Drawn as data-kind "apart", the page's word for them, which readers of it look for.
        if (bar.lacking > 0) {
            rect(out, x + gap, y + 3, scale * static_cast<double>(bar.lacking), rowHeight - 6,
                 "url(#apart)", "data-kind=\"apart\" data-reads=\"" + count(bar.lacking) + "\"",
                 std::string(lackingLabel) + ": " + plural(bar.lacking, "read", "reads"));
        }
        out += "</g>\n";
    }
    const double axisY = top + rowHeight * static_cast<double>(bars.size()) + 4;
    // The axis ends `gap` short of the plot, at the length of the largest size. The hatched piece
    // is shifted by `gap`, so it is read by its length and not by where it ends.
    line(out, labelWidth, axisY, labelWidth + plot - gap, axisY, "axis");
    for (int tick = 0; tick <= 2; ++tick) {
        const double x = labelWidth + (plot - gap) * tick / 2.0;
        line(out, x, axisY, x, axisY + 4, "axis");
        // Whole numbers, rounded down: a largest size of 7 gives 0, 3 and 7. Dividing the tick by
        // 2 first would make the middle label 0.
        text(out, x, axisY + 16, count(largest * static_cast<std::uint64_t>(tick) / 2),
             "text-anchor=\"middle\"");
    }
    text(out, labelWidth + plot / 2, axisY + 32,
         "reads; left: " + std::string(side) + " cluster (its reads, " + std::string(otherSide) +
             " clusters it shares reads with)",
         "text-anchor=\"middle\"");
    out += "</svg>\n";
    return out;
}

std::string runSection(const RunRow& row, const RunPictures& pictures) {
    // Escaped once here for the heading, the attribute and the charts; escaping it again further
    // on would show the entities as text.
    const std::string run = escaped(drawnName(row.run));
    // titleIfCut gets the drawn name anew, because it compares unescaped names and `run` is
    // escaped by now.
    std::string out = "<section class=\"run\" data-run=\"" + run + "\">\n<h2" +
                      titleIfCut(row.run, drawnName(row.run)) + ">Run " + run + "</h2>\n";
    out += recoveryChart(run, pictures);
    out += "<h3>The largest reference clusters, and the run clusters their reads went to</h3>\n";
    out += splitChart(pictures.largest, "The largest reference clusters", "reference", "run",
                      "reads the run lacks", run);
    out += "<h3>The run clusters that merge the most reference clusters</h3>\n";
    // `mergingClusters` counts all the clusters that merge, `merging` holds those to draw, so the
    // note gives the drawn number only when it is the smaller. With none to draw, a sentence takes
    // the place of the chart.
    if (pictures.merging.empty()) {
        out +=
            "<p class=\"note\">No run cluster holds reads of two or more reference "
            "clusters.</p>\n";
    } else {
        out += "<p class=\"note\">" +
               plural(pictures.mergingClusters, "run cluster holds", "run clusters hold") +
               " reads of two or more reference clusters" +
               (pictures.mergingClusters > pictures.merging.size()
                    ? "; the chart draws the " + count(pictures.merging.size()) +
                          " that hold the most."
                    : ".") +
               "</p>\n";
        out += splitChart(pictures.merging, "The run clusters that merge the most", "run",
                          "reference", "reads the reference lacks", run);
    }
    out += "</section>\n";
    return out;
}

}  // namespace

// `rows` and `pictures` go together by index: pictures[r] has to describe rows[r]. `pictures` may
// be the shorter, and the sections then stop at its end.
std::string reportPage(const ReferenceSummary& reference, const std::vector<RunRow>& rows,
                       const std::vector<RunPictures>& pictures, const PageCall& call) {
    // kPageGeneratorMark has to end inside an open attribute value and kPageTitleMark inside an
    // open title element, since the text after each closes them. CLUSTERSCORE_VERSION has to be a
    // string literal, as it is joined to its neighbours at compile time.
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n" +
                      std::string(kPageGeneratorMark) + " " CLUSTERSCORE_VERSION "\">\n" +
                      std::string(kPageTitleMark) + escaped(drawnName(reference.name)) +
                      "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
    // The hatching of lacking reads, which every chart refers to by its id, "apart".
    out +=
        "<svg width=\"0\" height=\"0\" style=\"position:absolute\" aria-hidden=\"true\">"
        "<defs><pattern id=\"apart\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
        "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#fff\"/>"
        "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#555\" stroke-width=\"3\"/>"
        "</pattern></defs></svg>\n";
    out += "<h1>clusterscore-report</h1>\n<p>Reference <strong>" +
           escaped(drawnName(reference.name)) + "</strong>";
    if (!call.reference.empty())
        out += " (" + escaped(cutInMiddle(call.reference, kTitleNameBytes)) + ")";
    out += ": " + plural(reference.reads, "read", "reads") + " in " +
           plural(reference.clusters, "cluster", "clusters") + "; " +
           plural(rows.size(), "run", "runs") + " scored against it.</p>\n";
    out += "<p class=\"call\">Made by clusterscore-report " CLUSTERSCORE_VERSION;
    if (!call.commandLine.empty()) {
        std::string line;
        // An empty `line` marks the first argument. That holds even if this argument is empty,
        // because shellQuoted returns at least a pair of quotes.
        for (const std::string& argument : call.commandLine)
            line += (line.empty() ? "" : " ") + shellQuoted(argument);
        // Quoted, then cut, then escaped, so that the bound counts the bytes of the command as it
        // is read. A long command is therefore shown in part and cannot be pasted back whole.
        out += ", called as <code>" + escaped(cutInMiddle(line, kShownCallBytes)) + "</code>";
    }
    out += "</p>\n";
    out += runTable(rows);
    out += glossary();
    out += scoreChart(rows);
    out += "<p class=\"note\">Each run's charts below draw the " + count(kDrawnClusters) +
           " largest reference clusters and the " + count(kDrawnClusters) +
           " run clusters that merge the most, each with its " + count(kDrawnParts) +
           " largest parts; the per-cluster table (--per-cluster) lists every cluster.";
    if (rows.size() > kDetailedRuns) {
        out += " Charts are drawn for the first " + count(kDetailedRuns) + " of " +
               count(rows.size()) + " runs.";
    }
    out += "</p>\n";
    // The check against pictures.size() keeps the index in range when pictures were made for fewer
    // runs than the limit allows.
    for (std::size_t r = 0; r < rows.size() && r < kDetailedRuns && r < pictures.size(); ++r)
        out += runSection(rows[r], pictures[r]);
    out += "</body>\n</html>\n";
    return out;
}

}  // namespace clusterscore::report
