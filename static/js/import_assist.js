// Import form helpers: reads the chosen file's headers and suggests its columns (a saved
// layout when the headers are known, else by column names), fills the columns of a bank
// preset, asks the AI to work out an unknown layout, saves a confirmed layout for next
// time, and offers AI Vision for PDF statements. Every name from the server is put into
// the page as text, never as markup.
(function () {
  'use strict';

  const form = document.getElementById('import-form');
  const panel = document.getElementById('import-assist');
  const fileInput = document.getElementById('statement_file');
  if (!form || !panel || !fileInput) return;

  const COLUMNS = ['date_column', 'description_column', 'amount_column',
    'amount_debit_column', 'amount_credit_column', 'type_column'];
  const SPREADSHEETS = ['csv', 'xls', 'xlsx'];

  // What the last scan or analysis learned about the chosen file.
  const state = { fingerprint: null, schema: null };

  const el = (tag, attrs = {}, text = '') => {
    const node = document.createElement(tag);
    Object.entries(attrs).forEach(([name, value]) => node.setAttribute(name, value));
    if (text) node.textContent = text;
    return node;
  };

  const extensionOf = (name) => {
    const dot = name.lastIndexOf('.');
    return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
  };

  const chosenFile = () => (fileInput.files && fileInput.files[0]) || null;

  async function call(url, options = {}) {
    const headers = Object.assign({ 'X-Requested-With': 'XMLHttpRequest' }, options.headers || {});
    try {
      const response = await fetch(url, Object.assign({}, options, { headers, credentials: 'same-origin' }));
      const body = await response.json().catch(() => null);
      if (body) return body;
      return { success: false, error: 'Unexpected answer from the server (HTTP ' + response.status + ').' };
    } catch (error) {
      return { success: false, error: 'Could not reach the server.' };
    }
  }

  const uploadTo = (url) => {
    const data = new FormData();
    data.append('file', chosenFile());
    return call(url, { method: 'POST', body: data });
  };

  // A suggestion (`keepTyped`) leaves the fields the person typed into (import_form.js marks
  // them); a preset or an analysis the person asked for fills every field.
  const fillColumns = (mapping, { keepTyped = false } = {}) => {
    COLUMNS.forEach((name) => {
      const field = document.getElementById(name);
      if (!field || (keepTyped && 'personTyped' in field.dataset)) return;
      const value = mapping[name];
      field.value = typeof value === 'string' ? value : '';
      delete field.dataset.personTyped;
    });
  };

  const currentColumns = () => {
    const values = {};
    COLUMNS.forEach((name) => {
      const field = document.getElementById(name);
      const value = field ? field.value.trim() : '';
      values[name] = value || null;
    });
    return values;
  };

  const message = (text, kind) => el('div', { class: 'alert alert-' + kind + ' py-2 mb-2', role: 'status' }, text);

  function showError(text) {
    panel.replaceChildren(message(text, 'danger'));
  }

  // The layout to keep: the AI's schema when there is one, with the columns as confirmed
  // on the form.
  function layoutToSave(name) {
    const columns = currentColumns();
    const profile = Object.assign({}, state.schema || {}, columns);
    profile.name = name;
    profile.amount_type = columns.amount_debit_column && columns.amount_credit_column && !columns.amount_column
      ? 'split' : 'single';
    return profile;
  }

  function saveBox() {
    const box = el('div', { class: 'input-group input-group-sm mt-2', 'data-save-layout': '' });
    const name = el('input', { class: 'form-control', id: 'layout_name', placeholder: 'Name for this layout (e.g. your bank)' });
    const button = el('button', { type: 'button', class: 'btn btn-outline-success', id: 'save-layout' }, 'Save this layout');
    const status = el('div', { class: 'small mt-1 w-100', 'data-save-status': '' });
    button.addEventListener('click', async () => {
      const layoutName = name.value.trim() || 'Unnamed Profile';
      const answer = await call('/transactions/save-learned-profile', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ profile: layoutToSave(layoutName), fingerprint: state.fingerprint }),
      });
      status.className = 'small mt-1 w-100 ' + (answer.success ? 'text-success' : 'text-danger');
      status.textContent = answer.success
        ? 'Layout saved: ' + layoutName + '. Files with these columns will be recognised next time.'
        : answer.error || 'The layout could not be saved.';
      if (answer.success) showSavedLayouts();
    });
    box.append(name, button, status);
    return box;
  }

  function analysisReport(answer) {
    const report = el('div', { class: 'small mt-2', 'data-ai-report': '' });
    const schema = answer.schema || {};
    const parsing = answer.date_parsing || { success: 0, total: 0, samples: [] };
    report.append(el('div', {}, 'AI suggestion: ' + (schema.name || 'Unknown layout') +
      (schema.notes ? ' (' + schema.notes + ')' : '')));
    report.append(el('div', {}, 'Dates read with ' + (schema.date_format || '?') + ': ' +
      parsing.success + ' of ' + parsing.total));
    const samples = el('ul', { class: 'mb-1' });
    (parsing.samples || []).forEach((sample) => samples.append(el('li', {}, sample)));
    report.append(samples);
    (answer.validation_errors || []).forEach((error) => report.append(el('div', { class: 'text-danger' }, error)));
    return report;
  }

  function analyseButton() {
    const button = el('button', { type: 'button', class: 'btn btn-sm btn-outline-primary', id: 'analyze-layout' },
      'Work out the columns with AI');
    const result = el('div', { 'data-ai-result': '' });
    button.addEventListener('click', async () => {
      button.disabled = true;
      result.replaceChildren(el('div', { class: 'small text-muted mt-2' }, 'Asking the AI…'));
      const answer = await uploadTo('/transactions/analyze-bank-format');
      button.disabled = false;
      if (!answer.success) {
        result.replaceChildren(message(answer.error || 'AI analysis failed.', 'warning'));
        return;
      }
      state.schema = answer.schema;
      if (answer.fingerprint) state.fingerprint = answer.fingerprint;
      fillColumns(answer.schema);
      result.replaceChildren(analysisReport(answer));
    });
    const wrap = el('div', { class: 'mt-2' });
    wrap.append(button, result);
    return wrap;
  }

  // Columns named by position carry a sample cell, so they can be told apart.
  function columnChoices(answer) {
    const columns = answer.columns || [];
    if (answer.has_header !== false) return columns;
    const samples = answer.samples || [];
    return columns.map((name, i) => (samples[i] ? name + ' (' + samples[i] + ')' : name));
  }

  function showScan(answer) {
    state.fingerprint = answer.fingerprint || null;
    state.schema = null;
    fillColumns(answer.suggested_mappings || {}, { keepTyped: true });
    const box = el('div', { class: 'border rounded p-2', 'data-scan-result': '' });
    if (answer.learned_profile) {
      box.append(message('Recognised saved layout: ' + answer.learned_profile, 'success'));
    }
    box.append(el('div', { class: 'small', 'data-columns-found': '' },
      'Columns in this file: ' + columnChoices(answer).join(', ')));
    if (answer.has_header === false) {
      box.append(el('div', { class: 'small text-muted', 'data-no-header': '' },
        'This file has no header line: every line is a transaction, and the columns are named by position.'));
    }
    if (answer.encoding && answer.encoding !== 'utf-8') {
      box.append(el('div', { class: 'small text-muted', 'data-encoding': '' }, 'Read as ' + answer.encoding + '.'));
    }
    if (answer.encoding_warning) box.append(message(answer.encoding_warning, 'warning'));
    if (answer.has_split_amounts) {
      box.append(el('div', { class: 'small text-muted' }, 'Money in and out are in separate columns.'));
    }
    if (!answer.learned_profile) box.append(analyseButton());
    if (state.fingerprint) box.append(saveBox());
    panel.replaceChildren(box);
  }

  async function offerVision() {
    const status = await call('/transactions/pdf-ai-status');
    const box = el('div', { class: 'border rounded p-2', 'data-pdf-assist': '' });
    box.append(el('div', { class: 'small' }, status.message || ''));
    if (status.available) {
      const button = el('button', { type: 'button', class: 'btn btn-sm btn-outline-primary mt-2', id: 'read-pdf-ai' },
        'Read this PDF with AI Vision');
      const result = el('div', { class: 'small mt-2' });
      button.addEventListener('click', async () => {
        button.disabled = true;
        result.textContent = 'Reading the PDF…';
        const answer = await uploadTo('/transactions/analyze-pdf-format');
        button.disabled = false;
        result.textContent = answer.success
          ? 'AI Vision found ' + answer.row_count + ' transactions. Pick the account and click Import.'
          : answer.error || 'AI extraction failed.';
      });
      box.append(button, result);
    }
    panel.replaceChildren(box);
  }

  fileInput.addEventListener('change', async () => {
    const file = chosenFile();
    panel.replaceChildren();
    if (!file) return;
    const extension = extensionOf(file.name);
    if (extension === 'pdf') {
      await offerVision();
      return;
    }
    if (!SPREADSHEETS.includes(extension)) return;
    panel.replaceChildren(el('div', { class: 'small text-muted' }, 'Reading the columns…'));
    const answer = await uploadTo('/transactions/scan-file-headers');
    if (answer.success) {
      showScan(answer);
    } else {
      showError(answer.error || 'The file could not be read.');
    }
  });

  // The layouts saved so far, each with a way to forget it.
  async function showSavedLayouts() {
    const answer = await call('/transactions/learned-profiles');
    const profiles = answer.success ? answer.profiles : [];
    let list = document.querySelector('[data-saved-layouts]');
    if (!profiles.length) {
      if (list) list.remove();
      return;
    }
    if (!list) {
      list = el('details', { class: 'small mt-2', 'data-saved-layouts': '' });
      panel.after(list);
    }
    const items = el('ul', { class: 'list-unstyled mb-0' });
    profiles.forEach((profile) => {
      const item = el('li', { class: 'd-flex align-items-center gap-2' });
      const forget = el('button', { type: 'button', class: 'btn btn-link btn-sm p-0 text-danger' }, 'Forget');
      forget.addEventListener('click', async () => {
        const removed = await call('/transactions/delete-learned-profile/' + encodeURIComponent(profile.fingerprint),
          { method: 'DELETE' });
        if (removed.success) showSavedLayouts(); else showError(removed.error || 'The layout could not be removed.');
      });
      item.append(el('span', {}, profile.name || 'Unnamed Profile'), forget);
      items.append(item);
    });
    list.replaceChildren(el('summary', {}, 'Saved layouts (' + profiles.length + ')'), items);
  }

  const preset = document.getElementById('bank_preset');
  if (preset) {
    preset.addEventListener('change', async () => {
      if (!preset.value) return;
      const answer = await call('/transactions/get-bank-preset/' + encodeURIComponent(preset.value));
      if (answer.error) {
        showError(answer.error);
        return;
      }
      fillColumns(answer);
    });
  }
  showSavedLayouts();
})();
