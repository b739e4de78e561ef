#include "app/common/release_notes.h"

#include "app/common/page_choices.h"
#include "app/common/paths.h"
#include "app/common/release_cache.h"
#include "app/common/settings_store.h"

#include <QTextBoundaryFinder>

#include <md4c.h>

#include <vector>

namespace korvane {
namespace {

// Work that Qt's Markdown import does in quadratic time, in units of about 50 ns where it
// was measured (bench_release_notes). Per paragraph, the square of its pieces (spans and
// runs of text, each changing the character format); per list, the square of its items;
// per table, its rows times its cells; over the whole document, ten times the tables times
// all their rows (a row costs more with every table before it), and a quarter of the
// square of the pieces of HTML (each inserted as a fragment of its own). At the budget the
// import takes about a quarter of a second; ordinary notes of 125 000 characters use a
// small part of it.
constexpr long long importBudget = 5'000'000;
// Laying out a run without a line-break opportunity costs the square of its length with
// word wrapping (the layout looks for the end of the word on every line); about 0.2 ns per
// unit. Past this budget lines break anywhere, which costs the length alone.
constexpr long long wordWrapBudget = 1'000'000'000;

struct OpenBlock
{
    MD_BLOCKTYPE type;
    long long pieces = 0; // spans and text runs directly inside
    long long items = 0;  // of a list
    long long rows = 0;   // of a table
    long long cells = 0;  // of a table
};

struct ImportCost
{
    std::vector<OpenBlock> open;
    long long units = 0;
    long long tables = 0;
    long long tableRows = 0;
    long long htmlPieces = 0;
    bool tooDeep = false;

    long long total() const
    {
        return units + 10 * tables * tableRows + htmlPieces * htmlPieces / 4;
    }
    bool overBudget() const { return tooDeep || total() > importBudget; }

    OpenBlock *innermost(MD_BLOCKTYPE type)
    {
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            if (it->type == type)
                return &*it;
        }
        return nullptr;
    }
};

// md4c stops parsing as soon as a callback returns non-zero: a hostile body is not read on
// once it is known to be over the budget.
int enterBlock(MD_BLOCKTYPE type, void *, void *data)
{
    auto *cost = static_cast<ImportCost *>(data);
    if (type == MD_BLOCK_LI) {
        if (!cost->open.empty())
            ++cost->open.back().items;
    } else if (type == MD_BLOCK_TR) {
        if (OpenBlock *table = cost->innermost(MD_BLOCK_TABLE))
            ++table->rows;
        ++cost->tableRows;
    } else if (type == MD_BLOCK_TABLE) {
        ++cost->tables;
    } else if (type == MD_BLOCK_HTML) {
        ++cost->htmlPieces;
    } else if (type == MD_BLOCK_TH || type == MD_BLOCK_TD) {
        if (OpenBlock *table = cost->innermost(MD_BLOCK_TABLE))
            ++table->cells;
    }
    cost->open.push_back(OpenBlock{type});
    cost->tooDeep = cost->open.size() > size_t(maxNotesNesting);
    return cost->overBudget() ? 1 : 0;
}

int leaveBlock(MD_BLOCKTYPE, void *, void *data)
{
    auto *cost = static_cast<ImportCost *>(data);
    const OpenBlock block = cost->open.back();
    cost->open.pop_back();
    cost->units +=
        block.pieces * block.pieces + block.items * block.items + block.rows * block.cells / 4;
    return cost->overBudget() ? 1 : 0;
}

void addPiece(ImportCost *cost)
{
    if (cost->open.empty())
        return;
    OpenBlock &block = cost->open.back();
    // Code and HTML blocks are imported line by line, in linear time.
    if (block.type != MD_BLOCK_CODE && block.type != MD_BLOCK_HTML)
        ++block.pieces;
}

int enterSpan(MD_SPANTYPE, void *, void *data)
{
    auto *cost = static_cast<ImportCost *>(data);
    addPiece(cost);
    return cost->overBudget() ? 1 : 0;
}

int leaveSpan(MD_SPANTYPE, void *, void *)
{
    return 0;
}

int text(MD_TEXTTYPE type, const MD_CHAR *, MD_SIZE, void *data)
{
    auto *cost = static_cast<ImportCost *>(data);
    addPiece(cost);
    if (type == MD_TEXT_HTML && !cost->open.empty() && cost->open.back().type != MD_BLOCK_HTML)
        ++cost->htmlPieces;
    return cost->overBudget() ? 1 : 0;
}

bool importFitsBudget(const std::string &markdown)
{
    ImportCost cost;
    MD_PARSER parser{};
    parser.flags = MD_DIALECT_GITHUB; // what QTextDocument::setMarkdown uses by default
    parser.enter_block = enterBlock;
    parser.leave_block = leaveBlock;
    parser.enter_span = enterSpan;
    parser.leave_span = leaveSpan;
    parser.text = text;
    const int result =
        md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, &cost);
    return result == 0 && !cost.overBudget();
}

bool wordWrapFitsBudget(const QString &text)
{
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    long long units = 0;
    int previous = 0;
    for (int next = breaks.toNextBoundary(); next >= 0; next = breaks.toNextBoundary()) {
        const long long run = next - previous;
        units += run * run;
        if (units > wordWrapBudget)
            return false;
        previous = next;
    }
    return true;
}

} // namespace

ReleaseNotesView viewReleaseNotes(const std::string &body)
{
    ReleaseNotesView view;
    size_t end = body.size();
    if (end > size_t(maxNotesBytes)) {
        // Cut between two characters: back over the continuation bytes of UTF-8.
        end = size_t(maxNotesBytes);
        while (end > 0 && (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80)
            --end;
        view.cut = true;
    }
    const std::string kept = body.substr(0, end);
    view.markdown = importFitsBudget(kept);
    view.text = QString::fromUtf8(kept.data(), static_cast<int>(kept.size()));
    view.breakAnywhere = !wordWrapFitsBudget(view.text);
    return view;
}

} // namespace korvane

namespace korvane {

ChosenNotes releaseNotesFor(const QString &software_name_download_second)
{
    static const std::string unknown = toStd(unknownText());
    static const std::string empty;

    ChosenNotes chosen;
    chosen.tag = PageChoices::fromSettings(read_json(settingsPath()), software_name_download_second)
                     .download_version;
    if (chosen.tag == unknownText())
        return chosen;
    chosen.releases = read_release_cache(releaseCachePath(software_name_download_second));
    chosen.body = &unknown;
    for (int i = 0; i < chosen.releases.size(); ++i) {
        const Release &release = chosen.releases.at(i);
        if (!release.isObject) {
            chosen.problem = QStringLiteral("版本列表的第 %1 项不是对象").arg(i + 1);
            chosen.body = nullptr;
            return chosen;
        }
        if (!release.tagged || release.tag != chosen.tag)
            continue;
        chosen.found = true;
        switch (release.notes) {
        case Release::Notes::Missing:
            break;
        case Release::Notes::Null:
            chosen.body = &empty;
            break;
        case Release::Notes::Text:
            chosen.body = &release.body;
            break;
        case Release::Notes::NotText:
            chosen.problem = QStringLiteral("更新日志的类型 %1 不是文本").arg(release.notesType);
            chosen.body = nullptr;
            break;
        }
        break;
    }
    return chosen;
}

} // namespace korvane
