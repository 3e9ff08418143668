// With `lumivar serve NEW --compare OLD`: marks in the chart shown the states
// and transitions NEW added since OLD (the SVG elements the layout tool names
// after them get the class lv-added) and lists the chart's changes, and what
// OLD drew here that NEW no longer does, in a panel. Without --compare the
// server answers {"comparing": false} and this does nothing more.
(() => {
  'use strict';

  const chart = document.getElementById('chart');
  const side = document.getElementById('side');
  let panel = null;
  let asked = 0;
  let observer = null;

  const value = (id) => document.getElementById(id)?.value ?? '';
  const titleOf = (group) => group.querySelector(':scope > title')?.textContent ?? null;

  // An edge is the marked one when its title names the same two states and
  // a label line holds the service's request (with qualified labels, whose
  // lines name the service instead, the two states suffice).
  function mark(svg, added) {
    const states = new Set(added.states);
    const qualified = document.getElementById('qualified')?.checked ?? false;
    for (const group of svg.querySelectorAll('g.node')) {
      group.classList.toggle('lv-added', states.has(titleOf(group)));
    }
    for (const group of svg.querySelectorAll('g.edge')) {
      const title = titleOf(group);
      const lines = [...group.querySelectorAll('text')].map((text) => text.textContent);
      const hit = added.edges.some((edge) => title === `${edge.from}->${edge.to}` &&
        (qualified || lines.some((line) => line.includes(edge.label))));
      group.classList.toggle('lv-added', hit);
    }
  }

  function item(list, text, className) {
    const li = document.createElement('li');
    li.textContent = text;
    if (className) li.className = className;
    list.append(li);
  }

  function showPanel(answer) {
    if (!panel) {
      panel = document.createElement('section');
      panel.id = 'diff-panel';
      panel.setAttribute('aria-label', 'Changes since the earlier version');
      side.append(panel);
    }
    panel.replaceChildren();
    const heading = document.createElement('h2');
    heading.textContent = `Changes since ${answer.old}`;
    const summary = document.createElement('p');
    summary.className = 'note';
    summary.textContent = `In the whole description: ${answer.summary}. Marked green in the chart: what this version added here.`;
    const list = document.createElement('ul');
    list.id = 'diff-changes';
    for (const change of answer.changes) item(list, change.message, change.kind);
    if (answer.changes.length === 0) item(list, 'Nothing changed in this chart.', 'none');
    panel.append(heading, summary, list);
    const removed = answer.removed;
    if (removed.states.length + removed.edges.length > 0) {
      const title = document.createElement('h3');
      title.textContent = 'No longer drawn here';
      const gone = document.createElement('ul');
      gone.id = 'diff-removed';
      for (const state of removed.states) item(gone, `state ${state}`, 'removed');
      for (const edge of removed.edges) item(gone, `${edge.from} → ${edge.to} (${edge.label})`, 'removed');
      panel.append(title, gone);
    }
  }

  async function update() {
    const svg = chart.querySelector('svg');
    if (!svg) return;
    const id = ++asked;
    const params = new URLSearchParams({ variant: value('variant'), group: value('group') });
    if (value('language')) params.set('language', value('language'));
    let response;
    try {
      response = await fetch('api/diff?' + params);
    } catch {
      return;
    }
    if (!response.ok || id !== asked) return;
    const answer = await response.json();
    if (!answer.comparing) {
      observer.disconnect();
      return;
    }
    if (id !== asked || chart.querySelector('svg') !== svg) return;
    mark(svg, answer.added);
    showPanel(answer);
  }

  observer = new MutationObserver(update);
  observer.observe(chart, { childList: true });
})();
