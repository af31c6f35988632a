// The assistant on every page: a chat panel that posts questions to /ai/analyze, renders
// answers from Markdown as text (links only when relative or http(s)), and shows proposals
// as cards to confirm, dismiss or undo. Nothing from the model is ever inserted as HTML.
(function () {
  'use strict';

  const root = document.getElementById('nuvik-chat');
  if (!root) return;
  const csrf = (document.querySelector('meta[name="csrf-token"]') || {}).content || '';
  const history = []; // the page-held conversation (local mode)
  let welcomed = false;

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function post(url, body) {
    return fetch(url, {
      method: 'POST',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/json', 'X-CSRFToken': csrf },
      body: JSON.stringify(body || {}),
    }).then((r) => r.json().catch(() => ({})).then((data) => ({ status: r.status, data })));
  }

  function pageContext() {
    return document.title.replace(/\s*·\s*Corbalt$/, '').trim();
  }

  function safeHref(href) {
    if (/^https?:\/\//i.test(href)) return href;
    if (/^\/(?!\/)/.test(href) || /^[?#]/.test(href)) return href;
    return null;
  }

  // Inline Markdown: **bold**, `code` and [label](href); everything else is plain text.
  function appendInline(parent, text) {
    const pattern = /\*\*([^*]+)\*\*|`([^`]+)`|\[([^\]]+)\]\(([^)\s]+)\)/g;
    let last = 0;
    let match;
    while ((match = pattern.exec(text)) !== null) {
      parent.appendChild(document.createTextNode(text.slice(last, match.index)));
      if (match[1] !== undefined) parent.appendChild(el('strong', '', match[1]));
      else if (match[2] !== undefined) parent.appendChild(el('code', '', match[2]));
      else {
        const href = safeHref(match[4]);
        if (href) {
          const link = el('a', '', match[3]);
          link.href = href;
          if (/^https?:/i.test(href)) { link.target = '_blank'; link.rel = 'noopener noreferrer'; }
          parent.appendChild(link);
        } else {
          parent.appendChild(document.createTextNode(match[3]));
        }
      }
      last = pattern.lastIndex;
    }
    parent.appendChild(document.createTextNode(text.slice(last)));
  }

  function renderMarkdown(text) {
    const box = el('div', 'nuvik-answer');
    let list = null;
    for (const raw of String(text).split('\n')) {
      const line = raw.trimEnd();
      const item = /^\s*(?:[-*•]|\d+\.)\s+(.*)$/.exec(line);
      if (item) {
        if (!list) { list = el('ul', 'mb-1'); box.appendChild(list); }
        const li = el('li');
        appendInline(li, item[1]);
        list.appendChild(li);
        continue;
      }
      list = null;
      if (!line) continue;
      const heading = /^#{1,6}\s+(.*)$/.exec(line);
      const p = el(heading ? 'h6' : 'p', 'mb-1');
      appendInline(p, heading ? heading[1] : line);
      box.appendChild(p);
    }
    return box;
  }

  // The panel.
  const toggle = el('button', 'btn btn-corbalt nuvik-toggle', '');
  toggle.type = 'button';
  toggle.id = 'nuvik-toggle';
  toggle.setAttribute('aria-expanded', 'false');
  toggle.appendChild(el('i', 'fas fa-comments me-1'));
  toggle.appendChild(el('span', 'nuvik-toggle-text', 'Ask Nuvik'));
  const panel = el('section', 'card nuvik-panel shadow');
  panel.id = 'nuvik-panel';
  panel.hidden = true;
  panel.setAttribute('aria-label', 'Nuvik assistant');
  const header = el('div', 'card-header d-flex justify-content-between align-items-center');
  header.appendChild(el('strong', '', 'Nuvik'));
  const tools = el('div', 'd-flex align-items-center gap-2');
  const switchLabel = el('label', 'form-check-label small');
  const proposalsSwitch = el('input', 'form-check-input me-1');
  proposalsSwitch.type = 'checkbox';
  proposalsSwitch.id = 'nuvik-proposals-switch';
  switchLabel.appendChild(proposalsSwitch);
  switchLabel.appendChild(document.createTextNode('Suggest edits'));
  const clearButton = el('button', 'btn btn-sm btn-outline-secondary', 'Clear');
  clearButton.type = 'button';
  tools.appendChild(switchLabel);
  tools.appendChild(clearButton);
  header.appendChild(tools);
  const status = el('div', 'nuvik-status small text-muted px-3 pt-2');
  status.id = 'nuvik-status';
  const messages = el('div', 'card-body nuvik-messages');
  messages.id = 'nuvik-messages';
  messages.setAttribute('aria-live', 'polite');
  const form = el('form', 'card-footer d-flex flex-column gap-2');
  form.id = 'nuvik-form';
  const input = el('textarea', 'form-control form-control-sm');
  input.id = 'nuvik-question';
  input.rows = 2;
  input.placeholder = 'Ask about your money…';
  input.setAttribute('aria-label', 'Your question');
  const row = el('div', 'd-flex gap-2 align-items-center');
  const file = el('input', 'form-control form-control-sm');
  file.type = 'file';
  file.id = 'nuvik-file';
  file.accept = '.csv,.txt,.xlsx,.xls,.pdf,image/png,image/jpeg,image/gif,image/webp';
  file.setAttribute('aria-label', 'Attach a file');
  const model = el('select', 'form-select form-select-sm w-auto');
  model.id = 'nuvik-model';
  model.setAttribute('aria-label', 'Model');
  model.hidden = true;
  const send = el('button', 'btn btn-sm btn-corbalt', 'Send');
  send.type = 'submit';
  send.id = 'nuvik-send';
  row.appendChild(file);
  row.appendChild(model);
  row.appendChild(send);
  form.appendChild(input);
  form.appendChild(row);
  panel.appendChild(header);
  panel.appendChild(status);
  panel.appendChild(messages);
  panel.appendChild(form);
  // The button stands in the top bar; the panel follows the page, after its main content, so
  // it opens over the page without sitting inside the navigation.
  document.body.appendChild(panel);
  root.appendChild(toggle);

  function say(role, node) {
    const bubble = el('div', 'nuvik-msg nuvik-' + role);
    bubble.appendChild(node);
    messages.appendChild(bubble);
    messages.scrollTop = messages.scrollHeight;
    return bubble;
  }

  function setStatus(text) {
    status.textContent = text || '';
  }

  function loadState() {
    fetch('/ai/models', { credentials: 'same-origin' }).then((r) => r.json()).then((data) => {
      if (data.ai_disabled) setStatus('The assistant is switched off on this computer.');
      else if (!data.models || data.models.length === 0) setStatus('No AI key is set up, so the assistant cannot answer yet.');
      if (model.options.length === 0) {
        for (const m of data.models || []) {
          const option = el('option', '', m.name);
          option.value = m.id;
          option.selected = !!m.default;
          model.appendChild(option);
        }
        model.hidden = model.options.length < 2;
      }
    }).catch(() => setStatus('The assistant is unavailable right now.'));
    fetch('/ai/proposals/toggle', { credentials: 'same-origin' }).then((r) => r.json()).then((data) => {
      proposalsSwitch.checked = !!data.enabled;
    }).catch(() => {});
    if (!welcomed) {
      welcomed = true;
      fetch('/ai/welcome-check', { credentials: 'same-origin' }).then((r) => r.json()).then((data) => {
        if (data.show_welcome && data.message) say('assistant', renderMarkdown(data.message));
      }).catch(() => {});
    }
  }

  function proposalText(p) {
    const d = p.payload || {};
    const what = (d.txn_description || 'transaction ' + d.txn_id) + (d.txn_date ? ' (' + d.txn_date + ')' : '');
    if (p.verb === 'add_tag') return 'Add the tag ' + d.tag + ' to ' + what;
    if (p.verb === 'recategorize_transaction') return 'Move ' + what + ' from ' + d.from_category_name + ' to ' + d.to_category_name;
    return 'A change to ' + what;
  }

  function proposalCard(p) {
    const card = el('div', 'card nuvik-proposal my-2');
    card.dataset.proposalId = p.proposal_id;
    const body = el('div', 'card-body p-2');
    body.appendChild(el('div', 'small fw-semibold', proposalText(p)));
    if (p.rationale) body.appendChild(el('div', 'small text-muted', p.rationale));
    const actions = el('div', 'd-flex gap-2 mt-2 align-items-center');
    const confirm = el('button', 'btn btn-sm btn-success nuvik-confirm', 'Confirm');
    const dismiss = el('button', 'btn btn-sm btn-outline-secondary nuvik-dismiss', 'Dismiss');
    // What became of the proposal is announced; a refusal also takes the focus, as the button
    // that had it is disabled or gone.
    const note = el('span', 'small nuvik-proposal-status');
    note.setAttribute('role', 'status');
    const refuse = (text) => {
      note.textContent = text;
      note.setAttribute('tabindex', '-1');
      note.focus();
    };
    confirm.type = dismiss.type = 'button';
    actions.appendChild(confirm);
    actions.appendChild(dismiss);
    actions.appendChild(note);
    body.appendChild(actions);
    card.appendChild(body);
    const base = '/ai/proposals/' + encodeURIComponent(p.proposal_id);

    confirm.addEventListener('click', () => {
      confirm.disabled = dismiss.disabled = true;
      post(base + '/confirm').then(({ status: code, data }) => {
        if (code !== 200) { refuse('Not applied (' + (data.error || code) + ').'); return; }
        confirm.remove(); dismiss.remove();
        note.textContent = 'Done.';
        const undo = el('button', 'btn btn-sm btn-outline-warning nuvik-undo', 'Undo');
        undo.type = 'button';
        actions.insertBefore(undo, note);
        const timer = setTimeout(() => undo.remove(), (data.undo_window_seconds || 10) * 1000);
        undo.addEventListener('click', () => {
          clearTimeout(timer);
          undo.disabled = true;
          post(base + '/undo').then(({ status: c, data: d }) => {
            undo.remove();
            if (c === 200) note.textContent = 'Undone.';
            else refuse('Could not undo (' + (d.error || c) + ').');
          });
        });
      });
    });
    dismiss.addEventListener('click', () => {
      confirm.disabled = dismiss.disabled = true;
      post(base + '/dismiss').then(() => { card.remove(); });
    });
    return card;
  }

  function readFile(f) {
    return new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result).replace(/^data:[^,]*,/, ''));
      reader.onerror = () => reject(reader.error);
      reader.readAsDataURL(f);
    });
  }

  async function ask(body, shown) {
    panel.hidden = false;
    toggle.setAttribute('aria-expanded', 'true');
    say('user', el('div', '', shown));
    const waiting = say('assistant', el('div', 'text-muted', 'Thinking…'));
    send.disabled = true;
    body.page_context = pageContext();
    if (model.value) body.model_id = model.value;
    body.conversationHistory = history.slice(-6);
    try {
      const { status: code, data } = await post('/ai/analyze', body);
      waiting.remove();
      const text = data.result || 'No answer.';
      const bubble = say('assistant', renderMarkdown(text));
      if (data.fallback_model) bubble.appendChild(el('div', 'small text-muted', 'Answered by ' + data.fallback_model));
      if (data.error === 'proxy_error') setStatus('The AI service is unavailable right now.');
      else if (data.error === 'ai_disabled') setStatus('The assistant is switched off on this computer.');
      else if (code === 200) setStatus('');
      for (const p of data.proposals || []) bubble.appendChild(proposalCard(p));
      if (code === 200) {
        history.push({ role: 'user', content: shown }, { role: 'assistant', content: text });
      }
    } catch (e) {
      waiting.remove();
      say('assistant', el('div', 'text-danger', 'The assistant could not be reached.'));
    } finally {
      send.disabled = false;
    }
  }

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const question = input.value.trim();
    if (!question) return;
    const body = { question, type: 'question' };
    const chosen = file.files && file.files[0];
    if (chosen) {
      body.file_data = await readFile(chosen);
      body.file_name = chosen.name;
      body.file_mime_type = chosen.type || '';
    }
    input.value = '';
    file.value = '';
    ask(body, chosen ? question + ' [' + chosen.name + ']' : question);
  });
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !event.shiftKey) { event.preventDefault(); form.requestSubmit(); }
  });
  toggle.addEventListener('click', () => {
    panel.hidden = !panel.hidden;
    toggle.setAttribute('aria-expanded', String(!panel.hidden));
    if (!panel.hidden) { loadState(); input.focus(); }
  });
  clearButton.addEventListener('click', () => {
    post('/ai/conversation/clear').then(() => {
      history.length = 0;
      messages.textContent = '';
    });
  });
  proposalsSwitch.addEventListener('change', () => {
    post('/ai/proposals/toggle', { enabled: proposalsSwitch.checked });
  });

  // The insights page's analysis buttons ask through the same chat.
  document.querySelectorAll('[data-analysis]').forEach((button) => {
    button.addEventListener('click', () => ask({ type: button.dataset.analysis }, button.textContent.trim()));
  });
  const deepDive = document.getElementById('deep-dive-form');
  if (deepDive) {
    deepDive.addEventListener('submit', (event) => {
      event.preventDefault();
      const category = deepDive.elements.category.value;
      ask({ type: 'deep_dive', category }, 'Deep dive: ' + category);
    });
  }
})();
