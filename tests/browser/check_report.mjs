// Opens the report of a real gauge group in headless Chromium and checks it as a reader would
// see it: no console error, no failed request and no request at all beyond the page itself; one
// monthly series and one annual chart per gauge, one half-normal plot and one leave-one-out
// chart per gauge and season; a first screen that shows the head and the gauge table, every
// gauge's section collapsed until its summary is clicked; a known observed value whose marker,
// read back off the page through the chart's axes, lands on its month and its value; and no two
// labels of a half-normal plot overlapping as drawn. Takes a screenshot. The views at the head of
// the page: a row per gauge in the availability chart, the selectors of the agreement matrices
// and the neighbour charts clicked, the ranked suspects, and a collapsed table of flagged values
// opened. Then a batch's report folder: its index page, and one of its links followed.
//
//   node check_report.mjs RAINEX GROUP_DIR WORK_DIR SCREENSHOT
// GROUP_DIR holds GAUGES.LST and its data files (copied into WORK_DIR before the run).
import { spawnSync } from "node:child_process";
import { cpSync, existsSync, mkdirSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const [rainex, groupDir, workDir, screenshot] = process.argv.slice(2);
const fail = (why) => {
  console.error(`report check failed: ${why}`);
  process.exit(1);
};
const browserPath = ["/usr/bin/chromium", "/usr/bin/chromium-browser"].find(existsSync);
if (!browserPath) fail("Chromium is not installed (scripts/install-deps installs it)");

// The run: its report, and what the page must show.
rmSync(workDir, { recursive: true, force: true });
mkdirSync(workDir, { recursive: true });
cpSync(groupDir, path.join(workDir, "group"), { recursive: true });
const page_file = path.join(workDir, "report.html");
const run = spawnSync(rainex, ["run", path.join(workDir, "group", "GAUGES.LST"), "--level", "1",
                               "--label", "browser check", "--report", page_file],
                      { encoding: "utf8" });
if (run.status !== 0 && run.status !== 3) fail(`rainex ended with status ${run.status}: ${run.stdout}`);

const list = readFileSync(path.join(groupDir, "GAUGES.LST"), "utf8").split(/\r?\n/);
const [ng, nseas] = list[0].trim().split(/[\s,]+/).map(Number);
const firstFile = list[2 + nseas].slice(0, 40).trim();

// The first observed month of the first gauge: its year, month and value, read from its file
// (narrow layout: month m's value in columns 15+5(m-1) to 18+5(m-1), its code in the next).
const lines = readFileSync(path.join(groupDir, firstFile), "utf8").split(/\r?\n/);
const firstYear = Number(lines[0].slice(10, 15));
let known = null;
for (let k = 1; k < lines.length && !known; ++k) {
  for (let m = 1; m <= 12 && !known; ++m) {
    const at = 14 + 5 * (m - 1);
    const code = lines[k].padEnd(80).charAt(at + 4);
    if (code === " ") known = { year: firstYear + k - 1, month: m, value: Number(lines[k].slice(at, at + 4)) };
  }
}
if (!known) fail(`no observed value in ${firstFile}`);

const browser = await chromium.launch({
  executablePath: browserPath,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
const problems = [];
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 1000 } });
  const page = await context.newPage();
  const url = pathToFileURL(page_file).href;
  page.on("console", (m) => { if (m.type() === "error") problems.push(`console error: ${m.text()}`); });
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("requestfailed", (r) => problems.push(`failed request: ${r.url()}`));
  page.on("request", (r) => { if (r.url() !== url) problems.push(`request beyond the page: ${r.url()}`); });
  await page.goto(url, { waitUntil: "load" });
  await page.screenshot({ path: screenshot, fullPage: false });

  const count = (chart) => page.locator(`svg[data-chart="${chart}"]`).count();
  const expect = async (chart, n) => {
    const c = await count(chart);
    if (c !== n) problems.push(`${c} charts "${chart}", expected ${n}`);
  };
  await expect("series", ng);
  await expect("annual", ng);
  await expect("halfnormal", ng * nseas);
  await expect("loo", ng * nseas);
  await expect("trace", nseas);

  // The first screen: the head and the whole gauge table; every gauge's section collapsed, its
  // charts taking no room until its summary is clicked.
  const firstScreen = await page.evaluate(() => {
    const bottom = (sel) => document.querySelector(sel).getBoundingClientRect().bottom;
    return { head: bottom("header"), table: bottom("#gauges table"), height: window.innerHeight,
             open: document.querySelectorAll("section.gauge > details[open]").length,
             sections: document.querySelectorAll("section.gauge > details").length };
  });
  if (firstScreen.table > firstScreen.height) problems.push(`the gauge table ends at ${firstScreen.table}px, below the first screen (${firstScreen.height}px)`);
  if (firstScreen.sections !== ng) problems.push(`${firstScreen.sections} collapsible gauge sections, expected ${ng}`);
  if (firstScreen.open !== 0) problems.push(`${firstScreen.open} gauge sections open on arrival`);
  const seriesOf = (i) => page.locator(`svg[data-chart="series"][data-gauge="${i}"]`);
  if (await seriesOf(1).isVisible()) problems.push("gauge 1's series shows before its section is opened");
  await page.locator("section#gauge-1 > details > summary").click();
  const opened = await seriesOf(1).boundingBox();
  if (!(await seriesOf(1).isVisible()) || opened === null || opened.height < 100) problems.push(`gauge 1's series after a click: ${JSON.stringify(opened)}`);
  if (await seriesOf(2).isVisible()) problems.push("opening gauge 1 opened gauge 2 too");

  // The known value's marker: the first point of gauge 1's observed path, mapped back through
  // the chart's scales.
  const read = await page.evaluate(() => {
    const svg = document.querySelector('svg[data-chart="series"][data-gauge="1"]');
    const pair = (name) => svg.getAttribute(name).split(" ").map(Number);
    const d = svg.querySelector("path.obs").getAttribute("d");
    const [, px, py] = d.match(/^M(-?[\d.]+) (-?[\d.]+)/).map(Number);
    const box = svg.querySelector("path.obs").getBoundingClientRect();
    return { px, py, x: pair("data-x-domain"), xr: pair("data-x-range"),
             y: pair("data-y-domain"), yr: pair("data-y-range"), shown: box.width > 0 };
  });
  const invert = (p, [d0, d1], [r0, r1]) => d0 + ((p - r0) * (d1 - d0)) / (r1 - r0);
  const time = invert(read.px, read.x, read.xr);
  const value = invert(read.py, read.y, read.yr);
  const expectedTime = known.year + (known.month - 0.5) / 12;
  if (Math.abs(time - expectedTime) > 0.01) problems.push(`first observed point at ${time}, expected ${expectedTime}`);
  if (Math.abs(value - known.value) > 0.5) problems.push(`first observed point reads ${value} mm, expected ${known.value}`);
  if (!read.shown) problems.push("the observed markers take no room on the page");
  console.log(`${firstFile} ${known.year}-${known.month}: ${known.value} mm drawn at (${read.px}, ${read.py}), read back as ${value.toFixed(2)} mm`);

  // The views at the head of the page: the availability chart with a row per gauge and a cell
  // per year, on screen; the agreement matrices and the neighbour charts, one panel shown at a
  // time, another shown by clicking its button; the ranked suspects; and a season's full table
  // of flagged values, collapsed until its summary is clicked.
  const shown = (selector) => page.locator(selector).first().evaluate((e) => {
    const box = e.getBoundingClientRect();
    return box.width > 0 && box.height > 0;
  });
  const avRows = await page.locator('svg[data-chart="availability"] g.av-row').evaluateAll((gs) =>
    gs.map((g) => ({ gauge: Number(g.getAttribute("data-gauge")), states: g.getAttribute("data-states"),
                     cells: g.querySelectorAll("path").length })));
  const span = await page.locator('svg[data-chart="availability"]').evaluate((e) =>
    Number(e.getAttribute("data-last")) - Number(e.getAttribute("data-first")) + 1);
  if (avRows.length !== ng) problems.push(`the availability chart has ${avRows.length} rows, expected ${ng}`);
  avRows.forEach((row, k) => {
    if (row.gauge !== k + 1 || row.states.length !== span || row.cells === 0)
      problems.push(`availability row ${k + 1}: ${JSON.stringify(row)}`);
  });
  if (!(await shown('svg[data-chart="availability"]'))) problems.push("the availability chart is not on screen");
  const panels = async (section) => page.locator(`#${section} .panel`).evaluateAll((ps) =>
    ps.map((p) => p.getBoundingClientRect().height > 0));
  for (const [section, expected] of [["agreement", null], ["neighbours", ng]]) {
    const before = await panels(section);
    if (expected !== null && before.length !== expected) problems.push(`${section}: ${before.length} panels, expected ${expected}`);
    if (before.length === 0 || !before[0] || before.slice(1).some((v) => v)) {
      problems.push(`${section}: panels shown at first ${JSON.stringify(before)}`);
      continue;
    }
    if (before.length < 2) continue;
    await page.locator(`#${section} .pick > label`).nth(1).click();
    const after = await panels(section);
    if (after[0] || !after[1]) problems.push(`${section}: after a click the panels shown are ${JSON.stringify(after)}`);
  }
  const cells = await page.locator('#agreement .panel:first-of-type svg .cells path').count();
  if (cells !== (ng * (ng - 1)) / 2) problems.push(`the first agreement matrix has ${cells} cells, expected ${(ng * (ng - 1)) / 2}`);
  if (!(await shown('#neighbours svg[data-chart="ratio"][data-gauge="2"]'))) problems.push("gauge 2's ratio chart is not shown after its button was clicked");
  const suspects = await page.locator("table.suspects tr[data-far]").count();
  if (suspects === 0) problems.push("the table of suspect values has no row");
  const flagged = page.locator("details.flagged").first();
  // The sections around it opened as a reader would have opened them.
  await flagged.evaluate((d) => {
    for (let e = d.parentElement; e; e = e.parentElement) if (e.tagName === "DETAILS") e.open = true;
  });
  if (await flagged.locator("table").isVisible()) problems.push("a season's full table of flagged values is open before it is clicked");
  await flagged.locator("summary").click();
  if (!(await flagged.locator("table").isVisible())) problems.push("a season's full table of flagged values stays closed when clicked");
  // Its rows are its flagged values, at most 20 of them, and the key it links to is on the page.
  const flaggedRows = await flagged.locator("table tr").count() - 1;
  const flaggedAll = Number(await flagged.locator("table").getAttribute("data-flagged"));
  if (flaggedRows !== Math.min(flaggedAll, 20)) problems.push(`a season's table of flagged values has ${flaggedRows} rows of ${flaggedAll}`);
  if (!(await page.locator("#flag-key").isVisible())) problems.push("the key to the tables of flagged values is not shown");
  await page.locator("#availability").screenshot({ path: screenshot.replace(/\.png$/, "-availability.png") });
  console.log(`views checked: ${avRows.length} availability rows, ${cells} agreement cells, ${suspects} suspects`);

  // Every section opened: no two labels of a half-normal plot overlap as the browser draws them,
  // and none leaves its chart.
  const labels = await page.evaluate(() => {
    for (const d of document.querySelectorAll("details")) d.open = true;
    const out = { labels: 0, overlaps: [], outside: [] };
    for (const svg of document.querySelectorAll('svg[data-chart="halfnormal"]')) {
      const chart = svg.getBoundingClientRect();
      const boxes = [...svg.querySelectorAll("text.point-label")].map((t) => [t.textContent, t.getBoundingClientRect()]);
      out.labels += boxes.length;
      const where = `gauge ${svg.dataset.gauge}, season ${svg.dataset.season}`;
      for (let a = 0; a < boxes.length; ++a) {
        const [ta, ba] = boxes[a];
        if (ba.left < chart.left - 0.5 || ba.right > chart.right + 0.5) out.outside.push(`${ta} (${where})`);
        for (let b = a + 1; b < boxes.length; ++b) {
          const [tb, bb] = boxes[b];
          if (ba.left < bb.right && bb.left < ba.right && ba.top < bb.bottom && bb.top < ba.bottom) out.overlaps.push(`"${ta}" and "${tb}" (${where})`);
        }
      }
    }
    return out;
  });
  if (labels.labels === 0) problems.push("no half-normal label to check");
  for (const o of labels.overlaps) problems.push(`half-normal labels overlap: ${o}`);
  for (const o of labels.outside) problems.push(`a half-normal label leaves its chart: ${o}`);
  console.log(`${labels.labels} half-normal labels, none overlapping`);

  // A batch's report folder: two copies of the group whose folders share a name, and a folder
  // with no gauge list. The index links the two pages and shows the third group's failure; a
  // link followed opens its group's page, with no request beyond the report folder.
  const batchDir = path.join(workDir, "batch");
  for (const copy of ["one", "two"]) cpSync(groupDir, path.join(batchDir, copy, "wales"), { recursive: true });
  mkdirSync(path.join(batchDir, "empty"), { recursive: true });
  const reportDir = path.join(workDir, "batch-report");
  const batch = spawnSync(rainex, ["batch", path.join(batchDir, "one", "wales"), path.join(batchDir, "two", "wales"),
                                   path.join(batchDir, "empty"), "--jobs", "2", "--label", "browser check",
                                   "--report", reportDir], { encoding: "utf8" });
  if (batch.status !== 1) problems.push(`rainex batch ended with status ${batch.status}, expected 1: ${batch.stdout}`);
  const indexUrl = pathToFileURL(path.join(reportDir, "index.html")).href;
  const folderUrl = pathToFileURL(reportDir).href + "/";
  const index = await context.newPage();
  index.on("console", (m) => { if (m.type() === "error") problems.push(`index console error: ${m.text()}`); });
  index.on("pageerror", (e) => problems.push(`index page error: ${e.message}`));
  index.on("requestfailed", (r) => problems.push(`index failed request: ${r.url()}`));
  index.on("request", (r) => { if (!r.url().startsWith(folderUrl)) problems.push(`request beyond the report folder: ${r.url()}`); });
  await index.goto(indexUrl, { waitUntil: "load" });
  const rows = await index.locator("table.groups tr").count();
  if (rows !== 4) problems.push(`the index has ${rows - 1} group rows, expected 3`);
  const links = await index.locator("table.groups a").evaluateAll((as) => as.map((a) => a.getAttribute("href")));
  if (JSON.stringify(links) !== JSON.stringify(["one-wales.html", "two-wales.html"])) problems.push(`the index links ${JSON.stringify(links)}`);
  const failedRow = await index.locator("table.groups tr").nth(3).innerText();
  if (!failedRow.includes("no GAUGES.LST")) problems.push(`the failed group's row reads "${failedRow}"`);
  await Promise.all([index.waitForNavigation({ waitUntil: "load" }), index.locator("table.groups a").nth(1).click()]);
  if (index.url() !== folderUrl + "two-wales.html") problems.push(`the link opened ${index.url()}`);
  const series = await index.locator('svg[data-chart="series"]').count();
  if (series !== ng) problems.push(`the linked page has ${series} monthly series, expected ${ng}`);
  console.log(`batch index checked: ${links.join(", ")} linked, the second opened with ${series} series`);
} finally {
  await browser.close();
}
if (problems.length > 0) fail(problems.join("\n"));
console.log(`report checked in ${browserPath}; screenshot ${screenshot}`);
