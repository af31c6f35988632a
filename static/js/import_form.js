// Import form: the new-account field, the columns saved for the chosen account, and which
// column fields the person typed into.
(function () {
  'use strict';

  const form = document.getElementById('import-form');
  if (!form) return;
  const picker = document.getElementById('account_choice');
  const newName = document.getElementById('new_account_name');
  const columns = ['date_column', 'description_column', 'amount_column',
    'amount_debit_column', 'amount_credit_column', 'type_column'];

  let saved = {};
  try {
    saved = JSON.parse(form.dataset.savedMappings || '{}') || {};
  } catch (error) {
    saved = {};
  }

  const chosenLabel = () => {
    if (!picker) return '';
    if (picker.value === 'new:') return newName ? newName.value.trim() : '';
    return picker.value.startsWith('l:') ? picker.value.slice(2) : '';
  };

  const findMapping = (label) => {
    if (!label) return null;
    if (Object.prototype.hasOwnProperty.call(saved, label)) return saved[label];
    const folded = label.toLowerCase();
    const key = Object.keys(saved).find((name) => name.toLowerCase() === folded);
    return key ? saved[key] : null;
  };

  // A column field the person typed into keeps its text: the saved columns and the header
  // scan fill only the others. A form that came back refused counts as typed.
  columns.forEach((name) => {
    const field = document.getElementById(name);
    if (!field) return;
    if ('typed' in form.dataset && field.value.trim()) field.dataset.personTyped = '';
    field.addEventListener('input', () => {
      if (field.value.trim()) {
        field.dataset.personTyped = '';
      } else {
        delete field.dataset.personTyped;
      }
    });
  });

  const fillFromMapping = () => {
    const mapping = findMapping(chosenLabel());
    if (!mapping) return;
    columns.forEach((name) => {
      const field = document.getElementById(name);
      if (!field || 'personTyped' in field.dataset) return;
      field.value = typeof mapping[name] === 'string' ? mapping[name] : '';
    });
    const category = document.getElementById('default_category_id');
    if (category && mapping.default_category_id) category.value = String(mapping.default_category_id);
  };

  const syncNewName = () => {
    if (!picker || !newName) return;
    newName.classList.toggle('d-none', picker.value !== 'new:');
  };

  if (picker) {
    picker.addEventListener('change', () => { syncNewName(); fillFromMapping(); });
  }
  if (newName) newName.addEventListener('change', fillFromMapping);
  syncNewName();
  // A form that came back refused keeps what was typed over the saved columns.
  if (!('typed' in form.dataset)) fillFromMapping();
})();
