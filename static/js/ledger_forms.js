// Add and edit forms: the new-account field, the split editor and tag suggestions.
(function () {
  'use strict';

  const picker = document.querySelector('[data-new-account]');
  const newName = document.getElementById('new_account_name');
  if (picker && newName) {
    const sync = () => newName.classList.toggle('d-none', picker.value !== 'new:');
    picker.addEventListener('change', sync);
    sync();
  }

  const rows = document.getElementById('split-rows');
  const template = document.getElementById('split-row-template');
  const status = document.querySelector('[data-split-status]');
  const amount = document.getElementById('amount');
  const symbol = (document.querySelector('.input-group-text') || {}).textContent || '$';
  // Typed money read by the server's rule for typed amounts: blanks dropped; a sign,
  // parentheses, "$", "€" or "£" around the figure; thousands grouped in threes by "," (by "."
  // before a decimal comma); a single comma with one or two digits after it is the decimal
  // mark ("61,98"); dashes right after the mark stand for no cents ("50,-", "2.500,-"). Cents
  // rounded half-up, or null when the text is no amount.
  const readCents = (typed) => {
    let text = String(typed || '').replace(/[ \u00a0\u202f]/g, '')
      .replace(/(\d[.,])[-\u2013]+$/, (whole, mark) => mark + '00');
    let negative = false;
    for (let stripped = true; stripped && text;) {
      stripped = true;
      if (text.length >= 2 && text[0] === '(' && text.endsWith(')')) {
        negative = true;
        text = text.slice(1, -1);
      } else if (/^[-\u2212]/.test(text)) {
        negative = true;
        text = text.slice(1);
      } else if (/[-\u2212]$/.test(text)) {
        negative = true;
        text = text.slice(0, -1);
      } else if (/^[+$\u20ac\u00a3]/.test(text)) {
        text = text.slice(1);
      } else if (/[+$\u20ac\u00a3]$/.test(text)) {
        text = text.slice(0, -1);
      } else {
        stripped = false;
      }
    }
    const commas = (text.match(/,/g) || []).length;
    if (commas === 1 && /,\d$/.test(text)) return null;  // "12,5": refused as a slip
    const [group, point] = commas === 1 && /,\d{2}$/.test(text) ? ['\\.', ','] : [',', '\\.'];
    const figure = new RegExp('^(\\d{1,3}(?:' + group + '\\d{3})+|\\d*)(?:' + point + '(\\d*))?$').exec(text);
    if (!figure || !/\d/.test(text)) return null;
    const fraction = (figure[2] || '') + '000';
    const value = Number(figure[1].replace(/\D/g, '') || '0') * 100 + Number(fraction.slice(0, 2)) +
      (fraction[2] >= '5' ? 1 : 0);
    return negative ? -value : value;
  };
  const cents = (text) => readCents(text) || 0;
  const money = (value) => (value < 0 ? '-' : '') + symbol +
    (Math.abs(value) / 100).toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
  const showStatus = () => {
    if (!rows || !status || !amount) return;
    const shares = [...rows.querySelectorAll('input[name="split_amounts[]"]')];
    status.classList.remove('text-danger');
    if (shares.length === 0) { status.textContent = ''; return; }
    if (shares.length === 1) { status.textContent = 'A split needs at least two shares.'; return; }
    const left = cents(amount.value) - shares.reduce((sum, s) => sum + cents(s.value), 0);
    status.textContent = left === 0 ? 'Shares add up.' : 'Left to assign: ' + money(left);
    status.classList.toggle('text-danger', left !== 0);
  };
  const addButton = document.querySelector('[data-add-split]');
  if (addButton && rows && template) {
    addButton.addEventListener('click', () => {
      rows.appendChild(template.content.cloneNode(true));
      const added = rows.lastElementChild;
      const field = added && added.querySelector('input[name="split_amounts[]"]');
      if (field) field.focus();
      showStatus();
    });
  }
  if (rows) {
    rows.addEventListener('input', showStatus);
    rows.addEventListener('click', (event) => {
      const remove = event.target.closest('[data-remove-split]');
      if (!remove) return;
      remove.closest('[data-split-row]').remove();
      showStatus();
    });
  }
  if (amount) amount.addEventListener('input', showStatus);
  showStatus();

  // The add form opens on "Choose a category". Until the person picks one, the category the
  // keyword rules give the typed description is offered there, and taken back when none does.
  const categoryPicker = document.querySelector('[data-suggest-category]');
  const described = document.getElementById('description');
  if (categoryPicker && described) {
    let picked = categoryPicker.value !== '';
    let pending = null;
    categoryPicker.addEventListener('change', () => {
      picked = categoryPicker.value !== '';
    });
    const offer = () => {
      if (picked) return;
      const params = new URLSearchParams({description: described.value});
      fetch('/transactions/api/suggest-category?' + params.toString(), {credentials: 'same-origin'})
          .then((r) => (r.ok ? r.json() : {category_id: null}))
          .then((data) => {
            if (picked) return;
            categoryPicker.value = data.category_id == null ? '' : String(data.category_id);
          })
          .catch(() => {});
    };
    described.addEventListener('input', () => {
      clearTimeout(pending);
      pending = setTimeout(offer, 250);
    });
  }

  const source = document.querySelector('[data-tag-source]');
  const tagInput = document.querySelector('[data-tag-input]');
  const box = document.querySelector('[data-tag-suggestions]');
  if (!source || !tagInput || !box) return;
  let timer = null;
  // Suggestions appear while typing elsewhere, so a screen reader is told how many came.
  const announcer = document.createElement('div');
  announcer.className = 'visually-hidden';
  announcer.setAttribute('role', 'status');
  box.setAttribute('role', 'group');
  box.setAttribute('aria-label', 'Suggested tags');
  box.after(announcer);
  const present = () => tagInput.value.split(',').map((t) => t.trim()).filter(Boolean);
  const render = (tags) => {
    box.replaceChildren();
    const fresh = tags.filter((t) => !present().includes(t));
    fresh.forEach((tag) => {
      const chip = document.createElement('button');
      chip.type = 'button';
      chip.className = 'btn btn-sm btn-outline-secondary me-1 mb-1';
      chip.textContent = tag;
      chip.setAttribute('aria-label', 'Add tag ' + tag);
      chip.addEventListener('click', () => {
        tagInput.value = present().concat([tag]).join(', ');
        chip.remove();
        // The chip is gone with the focus it had; the tag field shows what was taken.
        tagInput.focus();
      });
      box.appendChild(chip);
    });
    const count = fresh.length;
    announcer.textContent = count === 0 ? '' : count === 1 ? '1 tag suggested: ' + fresh[0]
      : count + ' tags suggested: ' + fresh.join(', ');
  };
  const suggest = () => {
    const category = document.getElementById('category_id');
    const type = document.getElementById('transaction_type');
    const params = new URLSearchParams({
      description: source.value,
      category_id: category ? category.value : '',
      transaction_type: type ? type.value : '',
    });
    fetch('/manage/api/tags/suggest?' + params.toString(), { credentials: 'same-origin' })
      .then((r) => (r.ok ? r.json() : { tags: [] }))
      .then((data) => render(data.tags || []))
      .catch(() => render([]));
  };
  const later = () => {
    clearTimeout(timer);
    timer = setTimeout(suggest, 250);
  };
  source.addEventListener('input', later);
  ['category_id', 'transaction_type'].forEach((id) => {
    const field = document.getElementById(id);
    if (field) field.addEventListener('change', later);
  });
  // The edit form opens on a described row: its suggestions show at once.
  if (source.value.trim()) suggest();
})();
