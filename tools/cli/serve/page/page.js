// The page of lumivar serve: choosers for what to draw, the chart at its real
// size, and a panel that tells what lies under a click.
'use strict';

(() => {
  const byId = (id) => document.getElementById(id);
  const ui = {
    variant: byId('variant'),
    group: byId('group'),
    language: byId('language'),
    highlight: byId('highlight'),
    qualified: byId('qualified'),
    colors: byId('colors'),
    busy: byId('busy'),
    picture: byId('picture'),
    chart: byId('chart'),
    hint: byId('hint'),
    answer: byId('answer'),
    stateName: byId('state-name'),
    mayRun: byId('may-run'),
    leaving: byId('leaving'),
    entering: byId('entering'),
    nothing: byId('nothing'),
    error: byId('error'),
  };

  let description = null; // names in the chosen language
  let shown = null; // the configuration of the image on screen
  let lastAnswer = null; // the answer in the panel, kept across a change of names
  let imageRequest = null; // the rendering under way; a newer one aborts it
  let atRequest = null;
  let imageUrl = null;

  const query = (params) => new URLSearchParams(params).toString();

  function configuration() {
    const chosen = { variant: ui.variant.value, group: ui.group.value, language: ui.language.value };
    if (ui.qualified.checked) chosen.qualified = '1';
    if (ui.colors.checked) chosen.colors = '1';
    if (ui.highlight.value) chosen.highlight = ui.highlight.value;
    return chosen;
  }

  async function failure(response) {
    const body = await response.json().catch(() => null);
    return new Error(body && body.error ? body.error : `${response.status} ${response.statusText}`);
  }

  async function fetchJson(url, signal) {
    const response = await fetch(url, { signal });
    if (!response.ok) throw await failure(response);
    return response.json();
  }

  function showError(error) {
    if (error && error.name === 'AbortError') return;
    ui.error.textContent = error ? String(error.message || error) : '';
    ui.error.hidden = !error;
  }

  function setBusy(busy) {
    ui.busy.hidden = !busy;
    ui.picture.classList.toggle('busy', busy);
  }

  // Replaces the options, keeping the chosen value where it still exists.
  function fill(select, items, wanted = select.value) {
    select.replaceChildren(...items.map(({ value, text }) => new Option(text, value)));
    if (items.some((item) => item.value === wanted)) select.value = wanted;
  }

  const currentVariant = () => description.variants.find((v) => v.id === ui.variant.value);
  const currentGroup = () => description.stateGroups.find((g) => g.id === ui.group.value);

  function fillHighlight() {
    const variant = currentVariant();
    const services = variant ? variant.services : [];
    fill(ui.highlight, [
      { value: '', text: '(none)' },
      ...services.map((s) => ({ value: s.key, text: `${s.instance}: ${s.name}${s.activated ? '' : ' (off)'}` })),
    ]);
  }

  async function loadDescription(language) {
    description = await fetchJson('api/description?' + query(language ? { language } : {}));
    fill(ui.language, description.languages.map((l) => ({ value: String(l.id), text: l.name })),
      String(description.language));
    fill(ui.variant, description.variants.map((v) => ({ value: v.id, text: v.name })));
    fill(ui.group, description.stateGroups.map((g) => ({ value: g.id, text: g.name })));
    fillHighlight();
    if (!description.variants.length || !description.stateGroups.length) {
      throw new Error('The description has no variant or no state group to draw.');
    }
  }

  function stateName(id) {
    const group = currentGroup();
    const state = group && group.states.find((s) => s.id === id);
    return state ? state.name : id;
  }

  function serviceName(key) {
    const variant = currentVariant();
    const service = variant && variant.services.find((s) => s.key === key);
    return service ? `${service.instance}: ${service.name}` : key;
  }

  function listItems(list, moves, arrow, otherEnd) {
    if (!moves.length) {
      const none = document.createElement('li');
      none.textContent = 'none';
      list.replaceChildren(none);
      return;
    }
    list.replaceChildren(...moves.map((move) => {
      const item = document.createElement('li');
      const key = document.createElement('span');
      key.className = 'key';
      key.textContent = ` (${move.service})`;
      item.append(`${serviceName(move.service)} ${arrow} ${stateName(otherEnd(move))}`, key);
      return item;
    }));
  }

  function showAnswer() {
    ui.hint.hidden = lastAnswer !== null;
    ui.answer.hidden = !lastAnswer || !lastAnswer.state;
    ui.nothing.hidden = !lastAnswer || !!lastAnswer.state;
    if (!lastAnswer || !lastAnswer.state) return;
    ui.stateName.textContent = stateName(lastAnswer.state.id);
    ui.mayRun.hidden = lastAnswer.mayRun === null;
    ui.mayRun.textContent = lastAnswer.mayRun ? 'The highlighted service may run here.'
      : 'The highlighted service may not run here.';
    listItems(ui.leaving, lastAnswer.leaving, '→', (move) => move.to);
    listItems(ui.entering, lastAnswer.entering, '←', (move) => move.from);
  }

  function clearAnswer() {
    if (atRequest) atRequest.abort();
    lastAnswer = null;
    showAnswer();
  }

  async function render() {
    const wanted = configuration();
    if (imageRequest) imageRequest.abort();
    const request = new AbortController();
    imageRequest = request;
    setBusy(true);
    try {
      const response = await fetch('api/image?' + query(wanted), { signal: request.signal });
      if (!response.ok) throw await failure(response);
      const blob = await response.blob();
      if (imageRequest !== request) return;
      const url = URL.createObjectURL(blob);
      await new Promise((resolve, reject) => {
        ui.chart.onload = resolve;
        ui.chart.onerror = () => reject(new Error('The image could not be shown.'));
        ui.chart.src = url;
      });
      if (imageUrl) URL.revokeObjectURL(imageUrl);
      imageUrl = url;
      shown = wanted;
      showError(null);
    } catch (error) {
      if (imageRequest === request) showError(error);
    } finally {
      if (imageRequest === request) {
        imageRequest = null;
        setBusy(false);
      }
    }
  }

  async function ask(x, y) {
    if (!shown) return;
    if (atRequest) atRequest.abort();
    const request = new AbortController();
    atRequest = request;
    try {
      const answer = await fetchJson('api/at?' + query({ ...shown, x, y }), request.signal);
      if (atRequest !== request) return;
      lastAnswer = answer;
      showAnswer();
      showError(null);
    } catch (error) {
      if (atRequest === request) showError(error);
    }
  }

  // The click in pixels of the image as drawn, whatever size it is shown at.
  ui.chart.addEventListener('click', (event) => {
    const box = ui.chart.getBoundingClientRect();
    if (!box.width || !box.height) return;
    const x = Math.floor((event.clientX - box.left) * ui.chart.naturalWidth / box.width);
    const y = Math.floor((event.clientY - box.top) * ui.chart.naturalHeight / box.height);
    ask(x, y);
  });

  ui.language.addEventListener('change', async () => {
    try {
      await loadDescription(ui.language.value);
      showAnswer(); // the same state, its names in the new language
      render();
    } catch (error) {
      showError(error);
    }
  });
  ui.variant.addEventListener('change', () => {
    fillHighlight();
    clearAnswer();
    render();
  });
  for (const chooser of [ui.group, ui.highlight]) {
    chooser.addEventListener('change', () => {
      clearAnswer();
      render();
    });
  }
  for (const box of [ui.qualified, ui.colors]) box.addEventListener('change', render);

  loadDescription().then(render, showError);
})();
