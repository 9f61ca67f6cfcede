// The lumora2 web page: one WebSocket to the page's own host, a state made of
// the newest snapshot plus the balance history, and a render of both.
"use strict";

(function () {
  const CHINA_OFFSET_MS = 8 * 3600 * 1000;
  const MAX_TABLE_ROWS = 500;   // newest first; the rest is only counted
  const MAX_CHART_POINTS = 1200; // drawn points; the history itself is kept whole

  const state = {
    messages: 0,
    action: null,
    backtest: null,
    trade: null,          // the account's WebTrade of the newest snapshot
    subscriptions: [],    // [{symbol, dur}] with dur null for a quote
    equity: [],           // [epoch ns, balance], in time order, as the server keeps it
    charts: [],           // [{symbol, dur_nano, candles: [[id, datetime, open, high, low, close, volume]]}]
    run: null,            // the run the balance history belongs to
  };

  const $ = (id) => document.getElementById(id);

  // ---- formatting ---------------------------------------------------------

  const money = new Intl.NumberFormat("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
  const plain = new Intl.NumberFormat("en-US", { maximumFractionDigits: 4 });

  function isNum(v) { return typeof v === "number" && isFinite(v); }
  function fmtMoney(v) { return isNum(v) ? money.format(v) : "—"; }
  function fmtPlain(v) { return isNum(v) ? plain.format(v) : "—"; }
  // Two decimals; a small non-zero share keeps three significant digits (0.00228%).
  function fmtPercent(v) {
    if (!isNum(v)) return "—";
    const p = v * 100;
    return (p !== 0 && Math.abs(p) < 0.01 ? p.toPrecision(3) : p.toFixed(2)) + "%";
  }
  function fmtInt(v) { return isNum(v) ? String(v) : "—"; }

  function pad(n, w = 2) { return String(n).padStart(w, "0"); }

  // Epoch nanoseconds -> "YYYY-MM-DD HH:MM:SS" in China time.
  function fmtTime(ns, withMillis) {
    if (!isNum(ns) || ns <= 0) return "—";
    const d = new Date(ns / 1e6 + CHINA_OFFSET_MS);
    let text = d.getUTCFullYear() + "-" + pad(d.getUTCMonth() + 1) + "-" + pad(d.getUTCDate()) + " " +
      pad(d.getUTCHours()) + ":" + pad(d.getUTCMinutes()) + ":" + pad(d.getUTCSeconds());
    if (withMillis) text += "." + pad(d.getUTCMilliseconds(), 3);
    return text;
  }

  function fmtDuration(ns) {
    const s = ns / 1e9;
    if (s === 0) return "tick";
    if (s % 86400 === 0) return s / 86400 + "d";
    if (s % 3600 === 0) return s / 3600 + "h";
    if (s % 60 === 0) return s / 60 + "m";
    return s + "s";
  }

  const DIRECTION = { BUY: "买", SELL: "卖" };
  const OFFSET = { OPEN: "开", CLOSE: "平", CLOSETODAY: "平今" };
  const STATUS = { ALIVE: "未完成", FINISHED: "已完成" };

  function signClass(v) { return !isNum(v) || v === 0 ? "" : v > 0 ? "up" : "down"; }

  // ---- messages -----------------------------------------------------------

  // The subscription object repeats its keys ("symbol", then "dur_nano" for a
  // serial), which JSON.parse folds into one: read them from the text itself.
  function readSubscriptions(text) {
    const start = text.indexOf('"subscribed":[');
    if (start < 0) return null;
    let i = start + '"subscribed":['.length;
    let depth = 1, inString = false;
    const from = i;
    for (; i < text.length && depth > 0; i++) {
      const c = text[i];
      if (inString) {
        if (c === "\\") i++;
        else if (c === '"') inString = false;
      } else if (c === '"') inString = true;
      else if (c === "[" || c === "{") depth++;
      else if (c === "]" || c === "}") depth--;
    }
    const body = text.slice(from, i - 1);
    const found = [];
    const member = /"(symbol|dur_nano)":("(?:[^"\\]|\\.)*"|-?\d+)/g;
    let m;
    while ((m = member.exec(body)) !== null) {
      if (m[1] === "symbol") found.push({ symbol: JSON.parse(m[2]), dur: null });
      else if (found.length) found[found.length - 1].dur = Number(m[2]);
    }
    return found;
  }

  // What tells one script run from the next one served on the same address.
  function runOf(action, backtest) {
    const a = action || {}, b = backtest || {};
    return [a.mode, a.account_key, a.file_path, b.start_dt, b.end_dt].join("|");
  }

  function accountOf(trade) {
    const accounts = trade && trade.accounts;
    return (accounts && accounts.CNY) || {};
  }

  // Each message is a whole snapshot: it replaces the previous one. The
  // balance history is the server's, one point per step: its messages replace
  // the history from their "from" on (0 for the whole of it).
  function applyMessage(text) {
    const msg = JSON.parse(text);
    if (msg && msg.aid === "lumora_klines" && Array.isArray(msg.data)) {
      // The newest rows of every K-line serial, whole each time.
      state.charts = msg.data.filter((s) => s && Array.isArray(s.candles));
      state.messages++;
      return;
    }
    if (msg && msg.aid === "lumora_equity" && Array.isArray(msg.data)) {
      // The first comes after the first snapshot: the run is the one that set.
      const from = isNum(msg.from) ? Math.max(0, Math.floor(msg.from)) : 0;
      state.equity = state.equity.slice(0, from).concat(
        msg.data.filter((p) => Array.isArray(p) && isNum(p[0]) && isNum(p[1]))
          .map((p) => [p[0], p[1]]));
      state.messages++;
      return;
    }
    if (!msg || msg.aid !== "rtn_data" || !Array.isArray(msg.data)) return;
    for (const data of msg.data) {
      if (!data) continue;
      if (data.action) state.action = data.action;
      if (data._lumora_backtest) state.backtest = data._lumora_backtest;
      const run = runOf(state.action, state.backtest);
      if (run !== state.run) { state.run = run; state.equity = []; }
      if (data.trade) {
        const key = state.action && state.action.account_key;
        state.trade = (key && data.trade[key]) || Object.values(data.trade).find(Boolean) || null;
      }
    }
    const subs = readSubscriptions(text);
    if (subs) state.subscriptions = subs;
    state.messages++;
  }

  // ---- rendering ----------------------------------------------------------

  function setText(id, text, cls) {
    const el = $(id);
    el.textContent = text;
    if (cls !== undefined) el.className = cls;
    return el;
  }

  function cell(text, cls, title) {
    const td = document.createElement("td");
    td.textContent = text;
    if (cls) td.className = cls;
    if (title) td.title = title;
    return td;
  }

  function renderHeader() {
    const a = state.action || {};
    const mode = $("mode");
    mode.dataset.mode = a.mode || "";
    mode.textContent = a.mode === "backtest" ? "回测" : a.mode === "run" ? "实盘/模拟" : "—";
    const account = setText("account-id", a.account_id || a.account_key || "—");
    account.title = a.account_id || a.account_key || "";
    const file = setText("file-name", a.file_name || "—");
    file.title = a.file_path || "";
    setText("file-path", a.file_path || "");
    document.title = (a.file_name ? a.file_name + " · " : "") + "lumora2";
  }

  function renderBacktest() {
    const b = state.backtest;
    const inBacktest = !!(state.action && state.action.mode === "backtest" && b);
    $("backtest").hidden = !inBacktest;
    if (!inBacktest) return;
    const span = b.end_dt - b.start_dt;
    let ratio = span > 0 ? (b.current_dt - b.start_dt) / span : 0;
    const finished = !!accountOf(state.trade)._lumora_stat;
    if (finished) ratio = 1;
    const status = $("bt-status");
    status.dataset.finished = String(finished);
    status.textContent = finished ? "已结束" : "进行中";
    ratio = Math.min(1, Math.max(0, ratio));
    const percent = (ratio * 100).toFixed(1);
    const bar = $("bt-progress");
    bar.style.width = percent + "%";
    bar.dataset.percent = percent;
    setText("bt-percent", percent + "%");
    setText("bt-current", fmtTime(b.current_dt));
    setText("bt-start", fmtTime(b.start_dt));
    setText("bt-end", fmtTime(b.end_dt));
  }

  const ACCOUNT_FIELDS = [
    ["acc-balance", "balance", fmtMoney, false],
    ["acc-available", "available", fmtMoney, false],
    ["acc-margin", "margin", fmtMoney, false],
    ["acc-float-profit", "float_profit", fmtMoney, true],
    ["acc-close-profit", "close_profit", fmtMoney, true],
    ["acc-commission", "commission", fmtMoney, false],
    ["acc-risk-ratio", "risk_ratio", fmtPercent, false],
  ];

  function renderAccount() {
    const acc = accountOf(state.trade);
    for (const [id, field, fmt, signed] of ACCOUNT_FIELDS) {
      showNumber($(id), acc[field], fmt, signed, "num");
    }
  }

  // The text, the raw value (data-value, empty when absent) and the gain/loss colour.
  function showNumber(el, value, fmt, signed, cls) {
    el.textContent = fmt(value);
    el.dataset.value = isNum(value) ? String(value) : "";
    el.className = [cls, signed ? signClass(value) : ""].filter(Boolean).join(" ");
  }

  const STATS = [
    ["ror", "收益率", fmtPercent, true],
    ["annual_yield", "年化收益率", fmtPercent, true],
    ["max_drawdown", "最大回撤", fmtPercent, false],
    ["sharpe_ratio", "年化夏普率", fmtPlain, true],
    ["winning_rate", "胜率", fmtPercent, false],
    ["profit_loss_ratio", "盈亏额比例", fmtPlain, false],
    ["init_balance", "初始资金", fmtMoney, false],
    ["balance", "结束资金", fmtMoney, false],
    ["profit_value", "盈利额", fmtMoney, true],
    ["loss_value", "亏损额", fmtMoney, true],
    ["profit_volumes", "盈利手数", fmtPlain, false],
    ["loss_volumes", "亏损手数", fmtPlain, false],
  ];

  function renderReport() {
    const stat = accountOf(state.trade)._lumora_stat;
    const section = $("report");
    section.hidden = !stat;
    section.dataset.ready = stat ? "true" : "false";
    if (!stat) return;
    const list = $("report-stats");
    list.replaceChildren();
    for (const [key, label, fmt, signed] of STATS) {
      const box = document.createElement("div");
      box.className = "stat";
      const dt = document.createElement("dt");
      dt.textContent = label;
      const dd = document.createElement("dd");
      dd.dataset.stat = key;
      showNumber(dd, stat[key], fmt, signed, "");
      box.append(dt, dd);
      list.append(box);
    }
    setText("report-punchline", stat.lumora2_punchline || "");
  }

  // Rows of a keyed record map, newest first by the given time field.
  const shownTables = {};  // body id -> text of the records it shows

  function fillTable(bodyId, countId, records, timeField, makeCells, rowClass) {
    // Unchanged rows are left alone, so a selection or a scroll position stays.
    const text = JSON.stringify(records || {});
    if (shownTables[bodyId] === text) return;
    shownTables[bodyId] = text;
    const entries = Object.entries(records || {}).filter(([, r]) => r);
    // Reversed first, so records of the same time keep the later one on top.
    if (timeField) entries.reverse().sort((a, b) => (b[1][timeField] || 0) - (a[1][timeField] || 0));
    const body = $(bodyId);
    const rows = entries.slice(0, MAX_TABLE_ROWS).map(([key, r]) => {
      const tr = document.createElement("tr");
      tr.dataset.key = key;
      if (rowClass) tr.className = rowClass(r);
      tr.append(...makeCells(r));
      return tr;
    });
    if (!rows.length) {
      const tr = document.createElement("tr");
      tr.className = "none";
      const td = cell("暂无");
      td.colSpan = body.parentElement.querySelectorAll("thead th").length;
      tr.append(td);
      rows.push(tr);
    }
    body.replaceChildren(...rows);
    const count = $(countId);
    count.textContent = entries.length > MAX_TABLE_ROWS
      ? MAX_TABLE_ROWS + " / " + entries.length : String(entries.length);
  }

  function symbolOf(r) { return (r.exchange_id || "") + "." + (r.instrument_id || ""); }

  function volumeText(total, his, today) {
    if (!isNum(total)) return "—";
    return total + (total ? " (昨" + fmtInt(his) + " 今" + fmtInt(today) + ")" : "");
  }

  function renderTables() {
    const t = state.trade || {};
    fillTable("positions-body", "positions-count", t.positions, null, (p) => [
      cell(symbolOf(p), "sym"),
      cell(volumeText(p.pos_long, p.pos_long_his, p.pos_long_today), "r" + (p.pos_long ? " long" : "")),
      cell(p.pos_long ? fmtPlain(p.open_price_long) : "—", "r"),
      cell(volumeText(p.pos_short, p.pos_short_his, p.pos_short_today), "r" + (p.pos_short ? " short" : "")),
      cell(p.pos_short ? fmtPlain(p.open_price_short) : "—", "r"),
      cell(fmtMoney(p.float_profit), "r " + signClass(p.float_profit)),
      cell(fmtMoney(p.position_profit), "r " + signClass(p.position_profit)),
      cell(fmtMoney(p.close_profit), "r " + signClass(p.close_profit)),
    ], (p) => (p.pos_long || p.pos_short ? "" : "flat"));

    fillTable("orders-body", "orders-count", t.orders, "insert_date_time", (o) => [
      cell(fmtTime(o.insert_date_time), "mono"),
      cell(symbolOf(o), "sym"),
      cell(DIRECTION[o.direction] || o.direction || "—", o.direction === "BUY" ? "long" : "short"),
      cell(OFFSET[o.offset] || o.offset || "—"),
      cell(fmtPlain(o.limit_price), "r"),
      cell(fmtInt(o.volume_orign), "r"),
      cell(fmtInt(o.volume_left), "r"),
      cell(STATUS[o.status] || o.status || "—", "status " + (o.status || "").toLowerCase()),
      cell(o.order_id || "", "mono id", o.exchange_order_id ? "交易所单号 " + o.exchange_order_id : ""),
      cell(o.last_msg || "", "msg", o.last_msg || ""),
    ]);

    fillTable("trades-body", "trades-count", t.trades, "trade_date_time", (r) => [
      cell(fmtTime(r.trade_date_time), "mono"),
      cell(symbolOf(r), "sym"),
      cell(DIRECTION[r.direction] || r.direction || "—", r.direction === "BUY" ? "long" : "short"),
      cell(OFFSET[r.offset] || r.offset || "—"),
      cell(fmtPlain(r.price), "r"),
      cell(fmtInt(r.volume), "r"),
      cell(fmtMoney(r.commission), "r"),
      cell(r.trade_id || "", "mono id"),
      cell(r.order_id || "", "mono id"),
    ]);
  }

  function renderSubscriptions() {
    const list = $("subscriptions");
    const items = state.subscriptions.map((s) => {
      const li = document.createElement("li");
      li.dataset.symbol = s.symbol;
      li.textContent = s.symbol;
      if (s.dur !== null) {
        li.dataset.dur = String(s.dur);
        const tag = document.createElement("small");
        tag.textContent = fmtDuration(s.dur);
        li.append(" ", tag);
        li.className = "serial";
      }
      return li;
    });
    if (!items.length) {
      const li = document.createElement("li");
      li.className = "none";
      li.textContent = "暂无";
      items.push(li);
    }
    list.replaceChildren(...items);
  }

  // ---- equity chart (SVG) -------------------------------------------------

  const SVG_NS = "http://www.w3.org/2000/svg";
  function svg(name, attrs, text) {
    const el = document.createElementNS(SVG_NS, name);
    for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
    if (text !== undefined) el.textContent = text;
    return el;
  }

  // At most `limit` points, keeping each bucket's first, lowest and highest.
  function thin(points, limit) {
    if (points.length <= limit) return points;
    const size = Math.ceil(points.length / (limit / 3));
    const out = [];
    for (let i = 0; i < points.length; i += size) {
      const bucket = points.slice(i, i + size);
      let lo = bucket[0], hi = bucket[0];
      for (const p of bucket) { if (p[1] < lo[1]) lo = p; if (p[1] > hi[1]) hi = p; }
      const picked = new Set([bucket[0], lo, hi]);
      out.push(...[...picked].sort((a, b) => a[0] - b[0]));
    }
    out.push(points[points.length - 1]);
    return out;
  }

  function niceStep(range, ticks) {
    const raw = range / ticks;
    const mag = Math.pow(10, Math.floor(Math.log10(raw)));
    const norm = raw / mag;
    return (norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10) * mag;
  }

  function renderEquity() {
    const chart = $("equity-chart");
    const points = state.equity;
    chart.dataset.points = String(points.length);
    $("equity-empty").hidden = points.length > 0;
    chart.replaceChildren();
    if (!points.length) { setText("equity-range", ""); return; }

    const drawn = thin(points, MAX_CHART_POINTS);
    let lo = Infinity, hi = -Infinity;
    for (const [, v] of drawn) { lo = Math.min(lo, v); hi = Math.max(hi, v); }
    if (hi - lo < 1e-9) { lo -= 1; hi += 1; }
    const step = niceStep(hi - lo, 4);
    lo = Math.floor(lo / step) * step;
    hi = Math.ceil(hi / step) * step;
    const axisText = (v) => step >= 1 ? Math.round(v).toLocaleString("en-US") : money.format(v);
    const labelChars = Math.max(axisText(lo).length, axisText(hi).length);

    const width = Math.max(320, chart.clientWidth || 800);
    const height = 240;
    const pad = { left: 16 + labelChars * 7, right: 16, top: 12, bottom: 28 };
    chart.setAttribute("viewBox", `0 0 ${width} ${height}`);
    const t0 = points[0][0], t1 = points[points.length - 1][0];
    const x = (t) => pad.left + (t1 > t0 ? (t - t0) / (t1 - t0) : 1) * (width - pad.left - pad.right);
    const y = (v) => pad.top + (1 - (v - lo) / (hi - lo)) * (height - pad.top - pad.bottom);

    for (let v = lo; v <= hi + step / 2; v += step) {
      chart.append(svg("line", { class: "grid", x1: pad.left, x2: width - pad.right, y1: y(v), y2: y(v) }));
      chart.append(svg("text", { class: "axis", x: pad.left - 8, y: y(v) + 4, "text-anchor": "end" }, axisText(v)));
    }
    const first = points[0][1];
    if (first >= lo && first <= hi) {
      chart.append(svg("line", { class: "base", x1: pad.left, x2: width - pad.right, y1: y(first), y2: y(first) }));
    }
    const line = drawn.map(([t, v]) => x(t).toFixed(1) + "," + y(v).toFixed(1)).join(" ");
    const bottom = height - pad.bottom;
    chart.append(svg("polygon", {
      class: "area", points: `${x(drawn[0][0]).toFixed(1)},${bottom} ${line} ${x(t1).toFixed(1)},${bottom}`,
    }));
    chart.append(svg("polyline", { class: "line " + signClass(points[points.length - 1][1] - first), points: line }));
    const [lt, lv] = points[points.length - 1];
    chart.append(svg("circle", { class: "dot", cx: x(lt), cy: y(lv), r: 3 }));
    // A narrow chart has room for the short form of its two times only.
    const timeText = width < 560 ? fmtBar : fmtTime;
    chart.append(svg("text", { class: "axis", x: pad.left, y: height - 8 }, timeText(t0)));
    chart.append(svg("text", { class: "axis", x: width - pad.right, y: height - 8, "text-anchor": "end" }, timeText(t1)));
    setText("equity-range", fmtMoney(first) + " → " + fmtMoney(lv));
  }

  // ---- K-line charts (SVG) ------------------------------------------------

  const CANDLE_MIN_SLOT = 5;  // px per candle at least: older ones are left out

  // Short China-time label of a bar: "MM-DD HH:MM".
  function fmtBar(ns) { return fmtTime(ns).slice(5, 16); }

  // ---- trading days: a trading day ends at 16:00 China time, and a bar of a
  // day or more starts at the end of the trading day before its first one
  // (Monday's daily bar starts on Friday at 16:00). Such bars follow each
  // other without gaps, so a bar ends where the next one starts.

  const DAY_NS = 86400e9;
  const DAY_END_MS = 16 * 3600 * 1000;

  // The China date of a time, as a day number since 1970-01-01.
  function chinaDay(ns) { return Math.floor((ns / 1e6 + CHINA_OFFSET_MS) / 86400000); }
  function isWeekend(day) { const w = (day + 4) % 7; return w === 0 || w === 6; }  // day 0: Thursday
  function fmtDay(day) { return new Date(day * 86400000).toISOString().slice(0, 10); }
  function dayEndNs(day) { return (day * 86400000 + DAY_END_MS - CHINA_OFFSET_MS) * 1e6; }

  // The last trading day of each bar of a day or more: the date on which the
  // next bar starts; for the newest bar, its start's date moved on by the
  // bar's count of trading days (weekends count only when the serial shows
  // bars starting on one, as a market trading around the clock has).
  function tradingDays(candles, dur) {
    const weekends = candles.some((c) => isWeekend(chinaDay(c[1])));
    return candles.map((c, i) => {
      if (i + 1 < candles.length) return chinaDay(candles[i + 1][1]);
      let day = chinaDay(c[1]);
      for (let left = Math.max(1, Math.round(dur / DAY_NS)); left > 0;) {
        day++;
        if (weekends || !isWeekend(day)) left--;
      }
      return day;
    });
  }

  // The index of the candle whose bar holds time t, or -1. A bar of a day or
  // more holds t up to its last trading day's end (`days`, its trading days).
  // A bar's end belongs to it when no bar starts there: an order on a
  // session's last quote trades at its close (10:15:00), where no bar starts.
  function candleAt(candles, dur, t, days) {
    let lo = 0, hi = candles.length - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (candles[mid][1] > t) hi = mid - 1; else lo = mid + 1;
    }
    if (hi < 0) return -1;
    const end = days ? dayEndNs(days[hi]) : candles[hi][1] + Math.max(dur, 1);
    return t <= end ? hi : -1;
  }

  // Drawn at the figure's width in the page, so the figure must be in it;
  // the resize observer below draws it again when that width changes.
  function drawCandles(figure, serial) {
    const chart = figure.querySelector("svg");
    const width = Math.max(240, figure.clientWidth || 800);
    const height = 260;
    const pad = { left: 6, right: 64, top: 10, bottom: 24 };
    const plotWidth = width - pad.left - pad.right;
    const candles = serial.candles.slice(-Math.max(10, Math.floor(plotWidth / CANDLE_MIN_SLOT)));
    const caption = figure.querySelector("figcaption");
    chart.setAttribute("viewBox", `0 0 ${width} ${height}`);
    chart.replaceChildren();
    chart.dataset.candles = String(candles.length);
    const last = candles[candles.length - 1];
    caption.textContent = serial.symbol + " · " + fmtDuration(serial.dur_nano) +
      (last ? "  开 " + fmtPlain(last[2]) + " 高 " + fmtPlain(last[3]) + " 低 " + fmtPlain(last[4]) +
        " 收 " + fmtPlain(last[5]) : "  暂无数据");
    if (!last) return;

    // Bars of a day or more are named by their trading day, not by when they start.
    const days = serial.dur_nano >= DAY_NS ? tradingDays(candles, serial.dur_nano) : null;
    const barText = (i) => days ? fmtDay(days[i]) : fmtBar(candles[i][1]);
    const trades = Object.values((state.trade && state.trade.trades) || {})
      .filter((r) => r && symbolOf(r) === serial.symbol && isNum(r.price))
      .map((r) => [candleAt(candles, serial.dur_nano, r.trade_date_time, days), r])
      .filter(([i]) => i >= 0);
    let lo = Infinity, hi = -Infinity;
    for (const c of candles) { lo = Math.min(lo, c[4]); hi = Math.max(hi, c[3]); }
    for (const [, r] of trades) { lo = Math.min(lo, r.price); hi = Math.max(hi, r.price); }
    if (hi - lo < 1e-9) { lo -= 1; hi += 1; }
    const margin = (hi - lo) * 0.06;
    lo -= margin; hi += margin;
    const slot = plotWidth / candles.length;
    const x = (i) => pad.left + slot * (i + 0.5);
    const y = (v) => pad.top + (1 - (v - lo) / (hi - lo)) * (height - pad.top - pad.bottom);

    const step = niceStep(hi - lo, 4);
    for (let v = Math.ceil(lo / step) * step; v <= hi; v += step) {
      chart.append(svg("line", { class: "grid", x1: pad.left, x2: width - pad.right, y1: y(v), y2: y(v) }));
      chart.append(svg("text", { class: "axis", x: width - pad.right + 6, y: y(v) + 4 }, fmtPlain(v)));
    }
    const body = Math.max(1, Math.min(14, slot * 0.7));
    candles.forEach((c, i) => {
      const [id, time, open, high, low, close] = c;
      const g = svg("g", {
        class: "candle " + (close >= open ? "up" : "down"), "data-id": id, "data-datetime": time,
        "data-open": open, "data-high": high, "data-low": low, "data-close": close,
      });
      g.append(svg("title", {}, (days ? "交易日 " + fmtDay(days[i]) : fmtTime(time)) +
        "  开 " + fmtPlain(open) + " 高 " + fmtPlain(high) + " 低 " + fmtPlain(low) +
        " 收 " + fmtPlain(close) + " 量 " + fmtPlain(c[6])));
      g.append(svg("line", { x1: x(i), x2: x(i), y1: y(high), y2: y(low) }));
      const top = y(Math.max(open, close));
      g.append(svg("rect", { x: x(i) - body / 2, y: top, width: body,
        height: Math.max(1, y(Math.min(open, close)) - top) }));
      chart.append(g);
    });
    // The account's trades: a triangle at the trade's price, beside its bar.
    for (const [i, r] of trades) {
      const buy = r.direction === "BUY";
      const px = x(i), py = y(r.price), s = 5;
      const points = buy ? `${px},${py} ${px - s},${py + 2 * s} ${px + s},${py + 2 * s}`
        : `${px},${py} ${px - s},${py - 2 * s} ${px + s},${py - 2 * s}`;
      const mark = svg("polygon", { class: "trade-mark " + (buy ? "buy" : "sell"), points,
        "data-trade-id": r.trade_id || "", "data-price": r.price, "data-candle-id": candles[i][0] });
      mark.append(svg("title", {}, fmtTime(r.trade_date_time) + "  " +
        (DIRECTION[r.direction] || r.direction) + (OFFSET[r.offset] || r.offset || "") + " " +
        fmtInt(r.volume) + " 手 @ " + fmtPlain(r.price)));
      chart.append(mark);
    }
    const bottom = height - 8;
    chart.append(svg("text", { class: "axis time", x: pad.left, y: bottom }, barText(0)));
    chart.append(svg("text", { class: "axis time", x: width - pad.right, y: bottom,
      "text-anchor": "end" }, barText(candles.length - 1)));
  }

  function renderKlines() {
    const box = $("klines");
    $("klines-empty").hidden = state.charts.length > 0;
    const figures = new Map([...box.children].map((f) => [f.dataset.key, f]));
    const shown = state.charts.map((serial) => {
      const key = serial.symbol + "|" + serial.dur_nano;
      let figure = figures.get(key);
      if (!figure) {
        figure = document.createElement("figure");
        figure.className = "kline";
        figure.dataset.key = key;
        figure.dataset.symbol = serial.symbol;
        figure.dataset.dur = String(serial.dur_nano);
        figure.append(document.createElement("figcaption"), svg("svg", { role: "img" }));
      }
      return [figure, serial];
    });
    // In the page first: a figure outside it has no width yet.
    box.replaceChildren(...shown.map(([figure]) => figure));
    for (const [figure, serial] of shown) drawCandles(figure, serial);
  }

  // ---- render scheduling --------------------------------------------------

  let renderPending = false;
  function render() {
    renderPending = false;
    renderHeader();
    renderBacktest();
    renderAccount();
    renderReport();
    renderEquity();  // before the tables: its width is read before they change the layout
    renderKlines();
    renderTables();
    renderSubscriptions();
    document.body.dataset.messages = String(state.messages);
  }
  function scheduleRender() {
    if (renderPending) return;
    renderPending = true;
    requestAnimationFrame(render);
  }
  window.addEventListener("resize", scheduleRender);
  // The charts follow their boxes' widths, which change without a resize of
  // the window too (a scroll bar that comes, a box that is shown).
  if (typeof ResizeObserver === "function") {
    const widths = new Map();
    const observer = new ResizeObserver((entries) => {
      for (const entry of entries) {
        const width = Math.round(entry.contentRect.width);
        if (widths.get(entry.target) === width) continue;
        widths.set(entry.target, width);
        scheduleRender();
      }
    });
    observer.observe($("equity-wrap"));
    observer.observe($("klines"));
  }

  // ---- connection ---------------------------------------------------------

  const CONN_TEXT = { connecting: "连接中", open: "已连接", closed: "已断开, 重连中",
    refused: "连接被拒绝" };
  function setConnState(s) {
    const el = $("conn-state");
    el.dataset.state = s;
    el.querySelector("span").textContent = CONN_TEXT[s];
  }

  // The server tells a page it refuses why; the WebSocket itself cannot.
  function showRefusal() {
    fetch("/page_access", { cache: "no-store" })
      .then((response) => response.json())
      .then((access) => {
        const problem = $("conn-problem");
        problem.textContent = access.allowed ? "" : String(access.reason || "");
        problem.hidden = !!access.allowed;
        if (!access.allowed) setConnState("refused");
      })
      .catch(() => {});
  }

  let retryDelay = 500;
  function connect() {
    setConnState("connecting");
    const scheme = location.protocol === "https:" ? "wss://" : "ws://";
    const ws = new WebSocket(scheme + location.host + "/ws");
    let opened = false;
    ws.onopen = () => {
      opened = true;
      retryDelay = 500;
      setConnState("open");
      $("conn-problem").hidden = true;
    };
    ws.onmessage = (event) => {
      try {
        applyMessage(String(event.data));
      } catch (err) {
        console.error("lumora2: bad message", err);
      }
      // The server waits for a page's answer before it ends a backtest.
      if (ws.readyState === WebSocket.OPEN) ws.send('{"aid":"peek_message"}');
      scheduleRender();
    };
    ws.onclose = () => {
      setConnState("closed");
      if (!opened) showRefusal();
      setTimeout(connect, retryDelay);
      retryDelay = Math.min(retryDelay * 2, 5000);
    };
  }

  render();
  connect();
})();
