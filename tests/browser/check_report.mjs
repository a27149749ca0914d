// Opens the report of a real gauge group in headless Chromium and checks it as a reader would
// see it: no console error, no failed request and no request at all beyond the page itself; one
// monthly series and one annual chart per gauge, one half-normal plot and one leave-one-out
// chart per gauge and season; a first screen that shows the head and the gauge table, every
// gauge's section collapsed until its summary is clicked; a known observed value whose marker,
// read back off the page through the chart's axes, lands on its month and its value; and no two
// labels of a half-normal plot overlapping as drawn. Takes a screenshot. Then a batch's report
// folder: its index page, and one of its links followed.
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
