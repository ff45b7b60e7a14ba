#include "data/database/sale_line_terms.h"

#include "data/database/schema_objects.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <string>

namespace {

const char *const lineTermsInsertTrigger = "sale_line_terms_in";

// Whether `key` stands quoted in `text` a second time. Without escapes every quote of a JSON text
// opens or closes a text, so a name that stands once is named once.
std::string namedTwiceIn(const std::string &text, const char *key)
{
    const std::string quoted = std::string("'\"") + key + "\"'";
    return "(instr(substr(" + text + ", instr(" + text + ", " + quoted + ") + 1), " + quoted + ") > 0)";
}

// A payload SQLite reads member by member as the register's reader does: it parses, no escape can
// make two spellings of one name (nor put a separator into a text), and it names "lines" once at
// most, so the first of that name is the last.
std::string plainSalePayload()
{
    return "(json_valid(h.payload) AND instr(h.payload, '\\') = 0 AND NOT "
           + namedTwiceIn("h.payload", "lines") + ")";
}

const char *const readMembers = "'productId', 'quantity', 'unitPrice', 'discount', 'promotion'";

// A figure of the line `p` among its members `m`: a whole number SQLite holds exactly as its
// digits, any other number as its JSON text (SQLite's own reading of a decimal may differ from the
// register's in the last digit), "0" for anything else.
std::string lineFigureAt(const char *key)
{
    return std::string("coalesce(max(CASE WHEN m.key = '") + key
           + "' AND m.type IN ('integer', 'real') THEN CASE WHEN m.type = 'integer' AND abs(m.atom) < 1e18 "
             "THEN CAST(m.atom AS TEXT) ELSE (p.value -> '$."
           + key + "') END END), '0')";
}

// The rows of the sales of the history picked by `where`.
std::string lineTermsOf(const std::string &where)
{
    const std::string field = " || char(31) || ";
    const std::string line =
        "SELECT p.key" + field + "max(m.key = 'promotion' AND m.type <> 'null')" + field
        + lineFigureAt("quantity") + field + lineFigureAt("unitPrice") + field + lineFigureAt("discount")
        + field
        + "max(CASE WHEN m.key = 'productId' AND m.type = 'text' THEN m.atom END) AS entry, "
          "count(DISTINCT m.key) FILTER (WHERE m.key IN ("
        + readMembers + ")) < count(*) FILTER (WHERE m.key IN (" + readMembers
        + ")) AS repeated FROM json_each(CASE WHEN json_type(h.payload, '$.lines') = "
          "'array' THEN h.payload END, '$.lines') AS p, json_each(CASE WHEN p.type = 'object' THEN p.value "
          "END) AS m"
          " WHERE "
          "p.type = 'object' GROUP BY p.key ORDER BY p.key";
    // A line without a text product id has no entry; one that repeats a member read makes the
    // payload's to read.
    const std::string lines = "(SELECT CASE WHEN coalesce(max(t.repeated), 0) THEN NULL ELSE "
                              "coalesce(group_concat(t.entry, char(30)), '') END FROM ("
                              + line + ") AS t)";
    return "INSERT OR REPLACE INTO sale_line_terms (sort_time, occurred_at, history_row, id, lines) SELECT "
           "rtrim(h.occurred_at, 'Z'), h.occurred_at, h.rowid, h.id, CASE WHEN "
           + plainSalePayload() + " THEN " + lines + " END FROM si_history AS h WHERE " + where
           + " AND h.type = 'sale.recorded'";
}

void createLineTermTriggers(SQLite::Database &connection)
{
    const std::string forgetOld =
        "DELETE FROM sale_line_terms WHERE sort_time = rtrim(OLD.occurred_at, 'Z') AND occurred_at = "
        "OLD.occurred_at AND id = OLD.id;";
    const std::string readNew = lineTermsOf("h.rowid = NEW.rowid") + ";";
    connection.exec(std::string("CREATE TRIGGER IF NOT EXISTS ") + lineTermsInsertTrigger
                    + " AFTER INSERT ON si_history WHEN NEW.type = 'sale.recorded' BEGIN " + readNew
                    + " END");
    connection.exec("CREATE TRIGGER IF NOT EXISTS sale_line_terms_changed AFTER UPDATE OF id, type, "
                    "occurred_at, payload ON si_history WHEN OLD.type = 'sale.recorded' OR NEW.type = "
                    "'sale.recorded' BEGIN "
                    + forgetOld + " " + readNew + " END");
    connection.exec("CREATE TRIGGER IF NOT EXISTS sale_line_terms_out AFTER DELETE ON si_history WHEN "
                    "OLD.type = 'sale.recorded' BEGIN "
                    + forgetOld + " END");
}

} // namespace

std::string lineTermsPastRow()
{
    return lineTermsOf("h.rowid > ?1") + " ORDER BY h.rowid";
}

void migrateSaleLineTerms(SQLite::Database &connection)
{
    // In the order the findings read it, sales of one moment in the history's own order: eight weeks
    // of sales are one pass over adjacent pages. A sale is forgotten by its id, which stays when the
    // file is copied anew.
    migrateTriggerKeptSummary(
        connection,
        {.table = "sale_line_terms",
         .create = "CREATE TABLE IF NOT EXISTS sale_line_terms (sort_time TEXT NOT NULL, occurred_at TEXT "
                   "NOT NULL, history_row INTEGER NOT NULL, id TEXT NOT NULL, lines TEXT, PRIMARY KEY "
                   "(sort_time, occurred_at, history_row)) WITHOUT ROWID",
         .insertTrigger = lineTermsInsertTrigger,
         .createTriggers = createLineTermTriggers,
         .fill = [](SQLite::Database &database) { database.exec(lineTermsOf("true")); }});
}
