#!/usr/bin/env python3
"""Independent reference for the robust statistics of one sample and component.

Written apart from the C++ engine, straight from the rules of the calculation,
to produce the expected outputs of `veltra-cli stats` for the data sets in
cases/. Run it by hand after changing the data sets:

    python3 tests/calc/data/independent_stats.py

It rewrites cases/*.in and cases/*.json. CI only reads the committed files.

Numeric model: arithmetic in binary doubles (Python floats), value fields kept
as 15-significant-digit texts and read back from them, decimal columns emulated
with the decimal module (the shortest printed form of a double rounded half
away from zero; typed texts rounded as typed).
"""

import math
import os
import random
from decimal import Decimal, ROUND_HALF_UP

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = os.path.join(HERE, "cases")


# ---- texts and columns ------------------------------------------------------

def gen(v):
    """General format, 15 significant digits, '.' as separator."""
    if v == 0:
        return "0"
    sign = "-" if v < 0 else ""
    mant, exp = ("%.14e" % abs(v)).split("e")
    exp = int(exp)
    digits = mant.replace(".", "").rstrip("0") or "0"
    if exp < -5 or exp >= 15:
        body = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
        return "%s%sE%s%d" % (sign, body, "-" if exp < 0 else "+", abs(exp))
    if exp >= 0:
        if len(digits) <= exp + 1:
            return sign + digits + "0" * (exp + 1 - len(digits))
        return sign + digits[:exp + 1] + "." + digits[exp + 1:]
    return sign + "0." + "0" * (-exp - 1) + digits


def field_value(text):
    return float(text)


def column(v, places=5):
    """What decimal(p, places) holds when given the double v."""
    q = Decimal(repr(v)).quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP)
    return float(q) + 0.0


def column_text(text, places=5):
    q = Decimal(text.strip().replace(",", ".")).quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP)
    return float(q) + 0.0


def even(v, places):
    """Round half to even at `places` decimals, on the double."""
    if places == 0:
        return float(round(v))
    f = float(10 ** places)
    return round(v * f) / f


def json_num(v):
    if v is None:
        return "null"
    d = Decimal(repr(v + 0.0)).normalize()
    s = format(d, "f")
    return "0" if s in ("-0", "0") else s


# ---- the working list and its fields ---------------------------------------

class Cycle:
    def __init__(self, rows):
        self.rows = rows  # dicts: kod, wej, dane, unc
        n = len(rows)
        self.wynik = [None] * n
        self.obl = [None] * n
        self.status = [""] * n
        self.order = list(range(n))
        self.fld = {k: "X" for k in ("p", "x", "med", "s", "b", "lo", "hi", "ux", "sd", "krok")}
        self.marker = "m"

    def put(self, name, v):
        self.fld[name] = gen(v)

    def get(self, name):
        return field_value(self.fld[name])

    def sort_by(self, values):
        self.order = sorted(range(len(values)), key=lambda i: (values[i], i))

    def total(self, values):
        t = 0.0
        for i in self.order:
            t += values[i]
        return t

    def squares(self, values, centre):
        t = 0.0
        for i in self.order:
            t += (values[i] - centre) * (values[i] - centre)
        return t

    def mid(self, values):
        p = len(values)
        k = p // 2
        if p % 2:
            return values[self.order[k]]
        return (values[self.order[k - 1]] + values[self.order[k]]) / 2

    def limits(self):
        x = self.get("x")
        b = 1.5 * self.get("s")
        self.put("b", b)
        self.put("lo", even(x - b, 8))
        self.put("hi", even(x + b, 8))

    # "Zeruj"
    def reset(self):
        for k in ("x", "s", "b", "lo", "hi"):
            self.fld[k] = "X"
        self.fld["krok"] = "0"
        for i, r in enumerate(self.rows):
            self.wynik[i] = r["wej"]
            self.status[i] = ""
            self.obl[i] = None
        self.sort_by(self.wynik)

    # "Obliczenia1"
    def start(self):
        self.sort_by(self.wynik)
        self.put("p", len(self.rows))
        if self.fld["x"] != "X":
            x = self.get("x")
            self.obl = [column(abs(w - x)) for w in self.wynik]
            return
        self.status = ["zm"] * len(self.rows)
        self.put("x", self.mid(self.wynik))
        x = self.get("x")
        self.obl = [column(abs(w - x)) for w in self.wynik]
        self.sort_by(self.obl)
        self.put("med", self.mid(self.obl))
        self.put("s", 1.483 * self.get("med"))
        self.limits()

    # "Obliczenia2"
    def scratch(self):
        self.obl = list(self.wynik)

    # "Obliczanie3"
    def winsorise(self):
        self.marker = "v"
        lo, hi = self.get("lo"), self.get("hi")
        self.sort_by(self.wynik)
        for i in self.order:
            # the reported result as stored, never its display text
            d = self.rows[i]["wej"]
            if lo <= d <= hi:
                self.status[i] = ""
            self.obl[i] = d
            if d < lo:
                self.obl[i] = column_text(self.fld["lo"])
                self.status[i] = "zm"
                self.marker = "m"
            if d > hi:
                self.obl[i] = column_text(self.fld["hi"])
                self.status[i] = "zm"
                self.marker = "m"
        if self.marker == "m":
            n = self.get("p")
            self.put("x", self.total(self.obl) / n)
            if n != 1:
                self.put("s", 1.134 * math.sqrt(self.squares(self.obl, self.get("x")) / (n - 1)))
                self.limits()

    # "Przepisz"
    def back(self):
        for i, r in enumerate(self.rows):
            self.wynik[i] = self.obl[i] if self.status[i] == "zm" else r["wej"]

    # "Wyniki"
    def results(self):
        n = self.get("p")
        s = self.get("s")
        m = even(self.total(self.wynik) / n, 5)
        self.put("ux", even(1.25 * s / math.sqrt(n), 6))
        self.put("sd", math.sqrt(self.squares(self.wynik, m) / (n - 1)))

    # "1 krok": a winsorising pass is always copied back, also when it
    # replaced nothing, so no row keeps the limit of an earlier pass.
    def step(self):
        passed = False
        for stage in (self.start, self.scratch, self.winsorise):
            if self.marker == "m":
                stage()
                passed = stage == self.winsorise
        if passed:
            self.back()
        if self.marker == "m":
            self.put("krok", self.get("krok") + 1)
        c = len(self.rows)
        self.put("x", self.total(self.wynik) / c)
        if c == 1:
            return
        self.put("s", 1.134 * math.sqrt(self.squares(self.wynik, self.get("x")) / (c - 1)))
        self.limits()
        self.results()


# ---- rounding rules of the stored statistics --------------------------------

def rule_a(x):
    r = round(x * 10000 + 0.000001) / 10000
    if r >= 0.001:
        r = round(x * 1000 + 0.0001) / 1000
    if r >= 1:
        r = round(x * 100 + 0.001) / 100
    if r >= 10:
        r = round(x * 10 + 0.01) / 10
    if r >= 100:
        r = float(round(x))
    return r


def rule_b(s):
    r = s
    for threshold, places in ((0.001, 4), (0.01, 3), (1, 2), (10, 1), (100, 0)):
        if r >= threshold:
            r = even(s, places)
    return r


def rule_c(ux):
    u = 2 * ux
    r = u
    for threshold, places in ((0.001, 5), (0.01, 4), (0.1, 3), (1, 2), (10, 1), (100, 0)):
        if r >= threshold:
            r = even(u, places)
    return r


def rule_d(sd):
    r = even(sd, 4)
    for threshold, places in ((0.001, 3), (1, 2), (10, 1), (100, 0)):
        if r >= threshold:
            r = even(sd, places)
    return r


def rule_d_capped(sd):
    r = sd
    if r < 0.001:
        r = even(r, 4)
    for threshold, places in ((0.001, 3), (1, 2), (10, 1), (100, 0)):
        if r >= threshold:
            r = even(r, places)
    return r


def rule_e(q):
    r = even(q, 4)
    for threshold, places in ((0.001, 4), (0.01, 3), (1, 2), (10, 1), (100, 0)):
        if r >= threshold:
            r = even(r, places)
    return r


def score(diff, den):
    if den == 0:
        return None
    v = column(round(diff * 100 / den) / 100, 2)
    return v if abs(v) < 1e7 else None


# ---- the full calculation ---------------------------------------------------

def calculate(rows, rsd=None, rsd2_zero=False):
    c = Cycle(rows)
    c.marker = "m"
    c.reset()
    if len(rows) < 8:
        return '{"calculated": false, "p": %d}' % len(rows)
    cur_x, cur_s, prev_x, prev_s = "0", "0", "1", "1"
    n = -1
    while not (cur_x == prev_x and cur_s == prev_s) and c.marker == "m" and n + 1 < 1000:
        prev_x, prev_s = cur_x, cur_s
        c.step()
        cur_x = gen(c.get("x") * 1e6)[:4]
        cur_s = gen(c.get("s") * 1e6)[:4]
        n += 1
        c.put("krok", n)
    c.results()
    c.marker = "m"

    X = column(rule_a(c.get("x")))
    S = column(rule_b(c.get("s")))
    ux = c.get("ux")
    Ux = column_text(gen(rule_b(ux)))
    Ur = column_text(gen(rule_c(ux)))
    sd0 = c.get("sd")
    # a spread is never negative: |X| wherever X scales one
    aX = abs(X)
    rsd_ = even(100 * sd0 / aX, 2) if X != 0 else 0.0
    if rsd_ > 25:
        SD = column(rule_d_capped(0.25 * aX))
        rsd_ = 25.0
    else:
        SD = column(rule_d(sd0))
    if rsd_ < 25:
        rsd_ = even(100 * SD / aX, 2) if X != 0 else 0.0
        if rsd_ > 25:
            rsd_ = 25.0
    RSD = column(rsd_)
    RSD2 = 0.0 if (rsd2_zero or rsd is None) else float(round(column(rsd)))
    Qpt = column(rule_e(aX * RSD2 / 100))

    stats = [("[X*]", X), ("[S*]", S), ("[Ux]", Ux), ("[Ur]", Ur), ("[SD]", SD), ("[RSD]", RSD),
             ("[RSD2]", RSD2), ("[Qpt]", Qpt)]
    q = even(Qpt, 3)
    out = []
    for i, r in enumerate(rows):
        u = (r["unc"] or 0.0) / 2
        diff = r["wej"] - X
        z = score(diff, SD)
        zeta = score(diff, math.sqrt(u * u + SD * SD))
        z2 = 0.0 if q == 0 else score(diff, q)
        out.append('{"Kod_lab": "%s", "Wynik_wej": %s, "Wynik": %s, "Status": "%s", "Z_score": %s, '
                   '"zeta": %s, "Z_score2": %s, "zeta2": %s}'
                   % (r["kod"], json_num(r["wej"]), json_num(c.wynik[i]), c.status[i], json_num(z),
                      json_num(zeta), json_num(z2), json_num(zeta)))
    return ('{"calculated": true, "p": %d, "steps": %d, "statistics": {%s}, "results": [%s]}'
            % (len(rows), n, ", ".join('"%s": %s' % (k, json_num(v)) for k, v in stats), ", ".join(out)))


# ---- data sets --------------------------------------------------------------

def lab_rows(values, uncertainties, comma=False):
    rows = []
    for i, (v, u) in enumerate(zip(values, uncertainties)):
        text = v.replace(".", ",") if comma else v
        rows.append({"kod": "L%03d" % (i + 1), "dane": text, "wej": column_text(text),
                     "unc": None if u is None else column_text(u), "utext": "" if u is None else u})
    return rows


def synthetic(rng, n, centre, spread, decimals, gross=0, missing_unc=0.0, ties=False):
    values, uncs = [], []
    for _ in range(n):
        v = centre * math.exp(rng.gauss(0, spread))
        if ties:
            v = round(v / (centre * spread)) * centre * spread
        values.append(v)
    for k in range(gross):
        values[rng.randrange(n)] *= rng.choice([0.2, 0.4, 2.5, 5, 12])
    texts = ["%.*f" % (decimals, v) for v in values]
    for t in texts:
        if rng.random() < missing_unc:
            uncs.append(None)
        else:
            uncs.append("%.*f" % (decimals, float(t) * rng.uniform(0.05, 0.3)))
    return texts, uncs


def write_case(name, rows, args, rsd, rsd2_zero):
    with open(os.path.join(CASES, name + ".in"), "w", encoding="utf-8") as f:
        f.write("#args: %s\n" % " ".join(args))
        f.write("# Kod_lab;result;uncertainty\n")
        for i, r in enumerate(rows):
            if i == 3:
                f.write("\n")
            f.write("%s;%s;%s\n" % (r["kod"], r["dane"], r["utext"]))
    with open(os.path.join(CASES, name + ".json"), "w", encoding="utf-8") as f:
        f.write(calculate(rows, rsd, rsd2_zero) + "\n")


def main():
    os.makedirs(CASES, exist_ok=True)
    rng = random.Random(20240611)
    data_sets = [
        # name, n, centre, spread, decimals, gross, missing, ties, rsd, rsd2_zero, comma
        ("01_small_clean", 8, 12.4, 0.05, 2, 0, 0.0, False, None, False, False),
        ("02_gross_two_decimals", 12, 1.23, 0.08, 2, 2, 0.0, False, "10", False, False),
        ("03_three_decimals", 20, 0.458, 0.1, 3, 2, 0.2, False, "15", False, False),
        ("04_ties", 25, 6.0, 0.05, 2, 1, 0.0, True, "8", False, False),
        ("05_missing_uncertainty", 15, 230.0, 0.06, 1, 1, 1.0, False, None, False, False),
        ("06_decimal_comma", 18, 3.75, 0.07, 2, 2, 0.3, False, "12.5", False, True),
        ("07_rsd2_zero", 30, 54.2, 0.09, 1, 3, 0.1, False, "10", True, False),
        ("08_hundred", 100, 0.0312, 0.12, 4, 5, 0.1, False, "20", False, False),
        ("09_three_hundred", 300, 18.6, 0.08, 2, 10, 0.1, False, "7", False, False),
        ("10_five_decimals", 24, 0.01234, 0.1, 5, 2, 0.0, False, "25", False, False),
        ("11_wide_spread", 16, 2.1, 0.4, 2, 0, 0.0, False, "30", False, False),
        ("12_large_values", 40, 2450.0, 0.05, 0, 3, 0.2, False, "5", False, False),
        ("13_tiny_values", 14, 0.0042, 0.15, 4, 1, 0.0, False, "10", False, False),
        ("14_exactly_eight_gross", 8, 7.3, 0.04, 2, 1, 0.0, False, "13.5", False, False),
    ]
    for name, n, centre, spread, dec, gross, missing, ties, rsd, zero, comma in data_sets:
        texts, uncs = synthetic(rng, n, centre, spread, dec, gross, missing, ties)
        rows = lab_rows(texts, uncs, comma)
        args = []
        if rsd is not None:
            args += ["--rsd", rsd]
        if zero:
            args.append("--rsd2-zero")
        write_case(name, rows, args, None if rsd is None else column_text(rsd), zero)

    # hand-made cases
    write_case("20_all_equal", lab_rows(["5.5"] * 8, ["0.2"] * 4 + [None] * 4), [], None, False)
    write_case("21_seven_results", lab_rows(["1", "2", "3", "4", "5", "6", "7"], [None] * 7), [], None, False)
    write_case("22_one_to_four_and_100",
               lab_rows(["1", "2", "3", "4", "100", "2.5", "3.5", "1.5"], ["0.5"] * 8), ["--rsd", "10"],
               10.0, False)
    write_case("23_spread_over_25_percent",
               lab_rows(["1.0", "1.6", "0.4", "1.3", "0.7", "1.5", "0.5", "1.2", "0.8"], ["0.2"] * 9),
               ["--rsd", "20"], 20.0, False)
    # Ties at the fifth decimal, where the binary value and its text round apart:
    # the deviation from X* as its text "0.085635" shows it ...
    write_case("24_tie_deviation_from_shown_xstar",
               lab_rows(["0.08117", "0.08263", "0.08561", "0.08563", "0.08564", "0.08764", "0.08764",
                         "0.08864"], [None] * 8), [], None, False)
    # ... and 0.01718 - 0.015945 stored as "0.001235" rounds up to 0.00124.
    write_case("25_tie_stored_from_shortest_text",
               lab_rows(["0.01320", "0.01409", "0.01592", "0.01594", "0.01595", "0.01718", "0.01718",
                         "0.01780"], [None] * 8), [], None, False)
    # Four results of 9999999 creep towards the rest one step at a time: the
    # iteration ends at its cap of 1000 steps.
    write_case("26_iteration_cap",
               lab_rows(["0.935", "0.996", "1.089", "1.007", "1.088", "0.906", "1.099", "1.078", "1.009",
                         "1.005", "1.007", "1.082"] + ["9999999"] * 4, ["0.05"] * 16), [], None, False)
    # Worked example E.7 of ISO 13528:2022 (mercury in feed): x* = 0.03161,
    # s* = 0.01645, u(x*) = 0.0045 once every pass is copied back.
    write_case("27_iso_13528_e7",
               lab_rows(["0.013", "0.013", "0.0135", "0.014", "0.014", "0.016", "0.017", "0.019", "0.0239",
                         "0.037", "0.039", "0.04", "0.04", "0.040", "0.0424", "0.044", "0.045", "0.045",
                         "0.046", "0.049", "0.053"], [None] * 21), [], None, False)
    # Blank-corrected results below zero: the spreads use |X*|, so [RSD] is
    # capped and [Qpt] is positive, and Z_score2 keeps the sign of x - X.
    write_case("28_negative_assigned_value",
               lab_rows(["-1.31", "-1.22", "-1.27", "-1.35", "-0.62", "-1.18", "-1.29", "-2.05", "-1.26",
                         "-1.40", "-17.3", "-1.24"], ["0.2"] * 11 + [None]), ["--rsd", "10"], 10.0, False)


if __name__ == "__main__":
    main()
