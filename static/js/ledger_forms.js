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
  const cents = (text) => Math.round(parseFloat(text || '0') * 100) || 0;
  const showStatus = () => {
    if (!rows || !status || !amount) return;
    const shares = [...rows.querySelectorAll('input[name="split_amounts[]"]')];
    if (shares.length < 2) { status.textContent = ''; return; }
    const left = cents(amount.value) - shares.reduce((sum, s) => sum + cents(s.value), 0);
    status.textContent = left === 0 ? 'Shares add up.' : 'Left to assign: $' + (left / 100).toFixed(2);
    status.classList.toggle('text-danger', left !== 0);
  };
  const addRow = () => {
    if (!rows || !template) return;
    rows.appendChild(template.content.cloneNode(true));
    showStatus();
  };
  const addButton = document.querySelector('[data-add-split]');
  if (addButton) {
    addButton.addEventListener('click', () => {
      if (rows && rows.children.length === 0) addRow();
      addRow();
    });
  }
  if (rows) rows.addEventListener('input', showStatus);
  if (amount) amount.addEventListener('input', showStatus);
  showStatus();

  const source = document.querySelector('[data-tag-source]');
  const tagInput = document.querySelector('[data-tag-input]');
  const box = document.querySelector('[data-tag-suggestions]');
  if (!source || !tagInput || !box) return;
  let timer = null;
  const present = () => tagInput.value.split(',').map((t) => t.trim()).filter(Boolean);
  const render = (tags) => {
    box.replaceChildren();
    tags.filter((t) => !present().includes(t)).forEach((tag) => {
      const chip = document.createElement('button');
      chip.type = 'button';
      chip.className = 'btn btn-sm btn-outline-secondary me-1 mb-1';
      chip.textContent = tag;
      chip.addEventListener('click', () => {
        tagInput.value = present().concat([tag]).join(', ');
        chip.remove();
      });
      box.appendChild(chip);
    });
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
  source.addEventListener('input', () => {
    clearTimeout(timer);
    timer = setTimeout(suggest, 250);
  });
})();
