"""The tables the package returns: pandas DataFrames where pandas is
installed, else a small table of the standard library; both print as
cellsim's own tables do (the digits of `cellsim results`)."""
import math

try:
    import pandas as pd
except ImportError:  # the package reads and prints without pandas
    pd = None

# The columns of a whole points table, after its parameters.
POINT_COLUMNS = ["module", "metric", "n", "mean", "stddev", "ci_lo", "ci_hi", "halfwidth", "interval", "interval note"]
THEORY_COLUMNS = ["theory", "theory method"]
# Longer tables print their first and last rows (a points table prints whole, as `cellsim results`).
MAX_ROWS, EDGE_ROWS = 60, 10


def _is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def number_text(v, digits=6):
    """A number as cellsim's tables write it: `digits` significant digits
    (none: the shortest text that reads back as the same double); nan, inf, -inf."""
    if isinstance(v, int):
        return str(v)
    v = float(v)
    if math.isnan(v):
        return "nan"
    if math.isinf(v):
        return "inf" if v > 0 else "-inf"
    if digits:
        return "%.*g" % (digits, v)
    text = repr(v)
    return text[:-2] if text.endswith(".0") else text


def _cell(v, digits=6):
    if v is None:
        return ""
    if hasattr(v, "item") and not isinstance(v, str):  # a numpy scalar
        v = v.item()
    if isinstance(v, bool) or not _is_number(v):
        return str(v).replace("\n", "\\n")
    return number_text(v, digits)


def _missing(v):
    return v is None or (isinstance(v, float) and math.isnan(v)) or v == ""


def _layout(columns, rows, aligned_right, blank_before=None):
    """Columns two spaces apart, the right-aligned ones padded on the left,
    the last one unpadded, no trailing spaces; a blank line before each
    row where blank_before(i) holds."""
    width = [len(c) for c in columns]
    for r in rows:
        for c, text in enumerate(r):
            width[c] = max(width[c], len(text))

    def line(cells):
        out = []
        for c, text in enumerate(cells):
            if aligned_right[c]:
                out.append(text.rjust(width[c]))
            elif c + 1 == len(cells):
                out.append(text)
            else:
                out.append(text.ljust(width[c]))
        return "  ".join(out).rstrip()

    lines = [line(columns)]
    for i, r in enumerate(rows):
        if blank_before is not None and blank_before(i):
            lines.append("")
        lines.append(line(r))
    return "\n".join(lines)


def is_points(columns):
    """A whole table of points(): its text form is that of `cellsim results`."""
    return "module" in columns and all(c in columns for c in POINT_COLUMNS)


def _points_text(columns, records, level):
    """The table `cellsim results` prints: the parameters, module, metric, n,
    mean, ci_lo, ci_hi and +/- (the half-width), then how each interval was
    made where one is not the plain Student-t one or the level is not 95 %
    (or not known); then any column the table gained since. stddev and the
    theory are in the table, not in this form."""
    params = columns[: columns.index("module")]
    extra = [c for c in columns[columns.index("module"):] if c not in POINT_COLUMNS + THEORY_COLUMNS]
    plain = level == 0.95 and all(r["interval"] == "t" for r in records)
    header = params + ["module", "metric", "n", "mean", "ci_lo", "ci_hi", "+/-"]
    if not plain:
        header.append("interval" if level is None else "interval (%g %%)" % (100 * level))
    header += extra
    rows = []
    for r in records:
        row = [_cell(r[p], 0) for p in params]  # a parameter's value as cellsim stored it
        row += [_cell(r["module"]), _cell(r["metric"]), _cell(r["n"])]
        row += [_cell(r[c]) for c in ("mean", "ci_lo", "ci_hi", "halfwidth")]
        if not plain:
            method, note = (v if isinstance(v, str) else "" for v in (r["interval"], r["interval note"]))
            row.append(method + (": " + note if note else ""))
        row += [_cell(r[c]) for c in extra]
        rows.append(row)
    numeric = set(range(len(params) + 2, len(params) + 7))
    numeric |= {len(header) - len(extra) + i for i, c in enumerate(extra) if _numeric_column(records, c)}
    # A blank line between metrics keeps each one's points together.
    return _layout(header, rows, [i in numeric for i in range(len(header))],
                   lambda i: i > 0 and (records[i]["module"], records[i]["metric"]) != (
                       records[i - 1]["module"], records[i - 1]["metric"]))


def _numeric_column(records, c):
    values = [r[c] for r in records if not _missing(r[c])]
    return bool(values) and all(_is_number(v.item() if hasattr(v, "item") else v) for v in values)


def text_form(columns, records, level=None, total=None):
    """The printed form of a table given as its column names and its rows
    (dicts): a points table as `cellsim results`, any other with numbers
    right-aligned at six significant digits, text left-aligned. A table of
    more than MAX_ROWS rows that is not a points table shows its first and
    last EDGE_ROWS (RECORDS may be just those, TOTAL the number of rows)."""
    columns = list(columns)
    total = len(records) if total is None else total
    if not records:
        return "(no rows; columns: " + ", ".join(columns) + ")"
    if is_points(columns):
        return _points_text(columns, records, level)
    cut = total > MAX_ROWS
    if cut:
        records = records[:EDGE_ROWS] + records[-EDGE_ROWS:]
    rows = [[_cell(r[c]) for c in columns] for r in records]
    text = _layout(columns, rows, [_numeric_column(records, c) for c in columns])
    if cut:
        lines = text.split("\n")
        lines.insert(1 + EDGE_ROWS, "...")
        text = "\n".join(lines) + f"\n({total} rows)"
    return text


class Rows:
    """A table without pandas: `columns`, `len()`, a column by name
    (`t["mean"]`, a list), several as a table (`t[["load", "mean"]]`),
    the rows as dicts (`t.records()`), `to_pandas()`. Printed as cellsim
    prints its tables."""

    def __init__(self, columns, records=(), level=None):
        self.columns = list(columns)
        self._records = [{c: r.get(c) for c in self.columns} for r in records]
        self.level = level

    def __len__(self):
        return len(self._records)

    @property
    def empty(self):
        return not self._records

    def __getitem__(self, key):
        if isinstance(key, str):
            if key not in self.columns:
                raise KeyError(key)
            return [r[key] for r in self._records]
        missing = [k for k in key if k not in self.columns]
        if missing:
            raise KeyError(missing)
        return Rows(key, self._records, self.level)

    def records(self):
        return [dict(r) for r in self._records]

    def to_pandas(self):
        import pandas

        return pandas.DataFrame.from_records(self._records, columns=self.columns)

    def __eq__(self, other):
        return isinstance(other, Rows) and self.columns == other.columns and _same_rows(self._records,
                                                                                        other._records)

    def __repr__(self):
        return text_form(self.columns, self._records, self.level)


def _same_rows(a, b):
    def key(v):
        return "nan" if isinstance(v, float) and math.isnan(v) else v

    return [[key(v) for v in r.values()] for r in a] == [[key(v) for v in r.values()] for r in b]


if pd is not None:

    class Table(pd.DataFrame):
        """A DataFrame printed as cellsim prints its tables (numbers with six
        significant digits, a points table as `cellsim results`); its values
        keep every digit. A notebook shows every column."""

        _metadata = ["_cellsim_level"]

        @property
        def _constructor(self):
            return Table

        def __repr__(self):
            level = getattr(self, "_cellsim_level", None)
            if is_points(list(self.columns)) or len(self) <= MAX_ROWS:
                return text_form(self.columns, self.to_dict("records"), level)
            shown = self.head(EDGE_ROWS).to_dict("records") + self.tail(EDGE_ROWS).to_dict("records")
            return text_form(self.columns, shown, level, total=len(self))

        def _repr_html_(self):
            if self.empty:
                return super()._repr_html_()
            return self.to_html(index=False, float_format=lambda v: number_text(v), max_rows=MAX_ROWS)
else:
    Table = None


def make_table(records, columns=None, level=None):
    """The table of RECORDS (dicts; COLUMNS, their order, when there are
    none). A column of numbers (JSON null, no value, among them) is a
    number column: NaN where there is no value."""
    columns = list(records[0].keys()) if records else list(columns or [])
    numeric = {c for c in columns if records and all(_is_number(r.get(c)) or r.get(c) is None for r in records)}
    # A column of whole numbers only stays whole; any other number column is of doubles.
    floats = {c for c in numeric if not all(isinstance(r.get(c), int) for r in records)}
    if floats:
        records = [{c: ((float("nan") if r.get(c) is None else float(r[c])) if c in floats else r.get(c))
                    for c in columns} for r in records]
    if pd is None:
        return Rows(columns, records, level)
    df = Table.from_records(records, columns=columns) if records else Table(columns=columns)
    for c in floats:
        if df[c].dtype == object:
            df[c] = pd.to_numeric(df[c])
    df._cellsim_level = level
    return df
