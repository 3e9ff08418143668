// The review of the chart shown: the findings of lumivar check for it (a
// click on one outlines its states in the chart), the variant's service
// matrix (each cell links to the chart of its group with that service
// highlighted), and the shortest sequence of services into the chosen state
// ("Path to here"), from /api/check, /api/matrix and /api/path.
(() => {
  'use strict';

  const chart = document.getElementById('chart');
  const side = document.getElementById('side');
  const value = (id) => document.getElementById(id)?.value ?? '';
  const titleOf = (group) => group.querySelector(':scope > title')?.textContent ?? null;
  let asked = 0;
  let names = new Map(); // "GROUP\nSTATE" id -> the name drawn

  function element(tag, properties = {}, ...children) {
    const node = document.createElement(tag);
    Object.assign(node, properties);
    node.append(...children);
    return node;
  }

  function panel() {
    let section = document.getElementById('review-panel');
    if (!section) {
      section = element('section', { id: 'review-panel' });
      section.setAttribute('aria-label', 'Review');
      side.append(section);
    }
    return section;
  }

  // Outlines the states a finding names (by the names drawn).
  function outline(group, states) {
    const svg = chart.querySelector('svg');
    if (!svg) return;
    const drawn = new Set(states.map((id) => names.get(`${group}\n${id}`) ?? id));
    for (const node of svg.querySelectorAll('g.node')) {
      node.classList.toggle('lv-finding', drawn.has(titleOf(node)));
    }
  }

  function showFindings(answer, section) {
    const list = element('ul', { id: 'review-findings' });
    for (const finding of answer.findings) {
      const button = element('button', { type: 'button', className: `finding ${finding.severity}` },
        element('b', {}, finding.severity), ` ${finding.message} `, element('code', {}, finding.rule));
      button.dataset.states = finding.states.join(',');
      button.addEventListener('click', () => {
        for (const other of list.querySelectorAll('button.chosen')) other.classList.remove('chosen');
        button.classList.add('chosen');
        outline(finding.stateGroup ?? value('group'), finding.states);
      });
      list.append(element('li', {}, button));
    }
    if (!answer.findings.length) list.append(element('li', { className: 'none' }, 'No findings in this chart.'));
    section.append(element('h2', {}, 'Findings'), element('p', { className: 'note', id: 'review-summary' },
      answer.summary), list);
  }

  function cellText(cell) {
    if (cell.to === null) return cell.mayRun ? '✓' : '✗';
    const to = [cell.to, ...(cell.alternatives ?? [])].map((id) => names.get(`${cell.group}\n${id}`) ?? id);
    return `${cell.mayRun ? '' : '✗ '}→ ${to.join(' | ')}`;
  }

  function showMatrix(matrix, section) {
    const head = element('tr', {}, element('th', {}, 'Service'), element('th', {}, 'Request'));
    for (const group of matrix.stateGroups) {
      for (const state of group.states) head.append(element('th', { title: group.name }, state.name));
    }
    const body = element('tbody');
    for (const diagClass of matrix.classes) {
      for (const service of diagClass.services) {
        const row = element('tr', {}, element('td', { className: 'key' }, service.key),
          element('td', { className: 'request' }, service.request));
        for (const cell of service.cells) {
          const params = new URLSearchParams({ variant: matrix.variant.id, group: cell.group,
            highlight: service.key });
          if (value('language')) params.set('language', value('language'));
          const link = element('a', { href: `?${params}`, title: `${service.key} in ${cell.state}` }, cellText(cell));
          row.append(element('td', { className: cell.mayRun ? 'run' : 'norun' }, link));
        }
        body.append(row);
      }
    }
    const table = element('table', { id: 'review-matrix' }, element('thead', {}, head), body);
    section.append(element('details', { id: 'review-matrix-tab' },
      element('summary', {}, `Service matrix of ${matrix.variant.name || matrix.variant.id}`),
      element('div', { className: 'scroll' }, table)));
  }

  async function pathToHere(section) {
    const state = value('states');
    const output = document.getElementById('review-path') ?? element('div', { id: 'review-path' });
    document.getElementById('review-path-button').after(output);
    if (!state) {
      output.replaceChildren(element('p', { className: 'note' }, 'Choose a state first.'));
      return;
    }
    const params = new URLSearchParams({ variant: value('variant'), to: `${value('group')}=${state}` });
    if (value('language')) params.set('language', value('language'));
    const response = await fetch('api/path?' + params);
    const answer = await response.json();
    if (!response.ok) {
      output.replaceChildren(element('p', { className: 'error' }, answer.error));
      return;
    }
    const path = answer.path;
    const steps = element('ol', { id: 'review-path-steps' });
    const shown = path.found ? path.steps : path.nearest.steps;
    for (const step of shown) {
      steps.append(element('li', {}, element('code', {}, step.service), ` ${step.name} `,
        element('code', {}, step.request || '(no bytes)'), ` → ${Object.entries(step.after).map(([g, s]) => `${g}=${s}`).join(', ')}`));
    }
    output.replaceChildren(
      element('h3', {}, 'Path to here'),
      element('p', { className: 'note' }, path.found
        ? (shown.length ? `${shown.length} steps from the start states.` : 'The start states already hold it.')
        : path.reason),
      steps);
  }

  async function update() {
    const svg = chart.querySelector('svg');
    if (!svg) return;
    const id = ++asked;
    const variant = value('variant');
    const checkParams = new URLSearchParams({ variant, group: value('group') });
    const matrixParams = new URLSearchParams({ variant });
    if (value('language')) matrixParams.set('language', value('language'));
    let check;
    let matrix;
    try {
      const [checkResponse, matrixResponse] = await Promise.all([fetch('api/check?' + checkParams),
        fetch('api/matrix?' + matrixParams)]);
      if (!checkResponse.ok || !matrixResponse.ok) return;
      [check, matrix] = [await checkResponse.json(), (await matrixResponse.json()).matrix];
    } catch {
      return;
    }
    if (id !== asked) return;
    names = new Map();
    for (const group of matrix.stateGroups) {
      for (const state of group.states) names.set(`${group.id}\n${state.id}`, state.name);
    }
    const section = panel();
    section.replaceChildren();
    showFindings(check, section);
    const button = element('button', { type: 'button', id: 'review-path-button' }, 'Path to here');
    button.title = 'The shortest sequence of services from the start states into the chosen state';
    button.addEventListener('click', () => pathToHere(section));
    section.append(button);
    showMatrix(matrix, section);
  }

  new MutationObserver(update).observe(chart, { childList: true });
})();
