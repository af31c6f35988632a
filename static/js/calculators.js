// The calculators page: sends each form as JSON to the calculation endpoint and shows the
// answer's figures, its insight sentence, a chart and its tables. The inputs go as typed (the
// server reads "$1,200" as 1200), and everything from the server goes into the page as text.
(function () {
  'use strict';

  const root = document.getElementById('calculators');
  if (!root) return;
  const calculateUrl = root.dataset.calculateUrl;
  // The person's currency symbol, as the page's other money shows it.
  const symbol = root.dataset.currency || '$';
  const charts = {};

  const el = (tag, attrs = {}, text = '') => {
    const node = document.createElement(tag);
    Object.entries(attrs).forEach(([name, value]) => node.setAttribute(name, value));
    if (text !== '') node.textContent = text;
    return node;
  };

  // "1234567.50" -> "$1,234,567.50" and "0" -> "$0.00" (with the person's symbol), kept as
  // text so that no figure passes through a float.
  const money = (text) => {
    const value = String(text);
    const negative = value.startsWith('-');
    const [whole, cents = ''] = value.replace('-', '').split('.');
    const grouped = whole.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
    return (negative ? '-' : '') + symbol + grouped + '.' + cents.padEnd(2, '0');
  };
  const plural = (count, unit) => count + ' ' + unit + (count === 1 ? '' : 's');
  const duration = (months) => {
    const years = Math.floor(months / 12);
    const rest = months % 12;
    if (years === 0) return plural(rest, 'month');
    return plural(years, 'year') + (rest ? ' ' + plural(rest, 'month') : '');
  };
  const formats = {
    money,
    percent: (text) => text + '%',
    months: duration,
    times: (text) => text + '×',
    text: (text) => String(text),
  };

  // The figures each calculator shows: [label, key, format].
  const FIGURES = {
    loan_payoff: [
      ['Monthly payment', 'standard_payment', 'money'],
      ['Payment with extra', 'total_payment', 'money'],
      ['Paid off in', 'standard_months', 'months'],
      ['Paid off with extra in', 'accelerated_months', 'months'],
      ['Total interest', 'standard_total_interest', 'money'],
      ['Interest with extra', 'accelerated_total_interest', 'money'],
      ['Interest saved', 'interest_saved', 'money'],
      ['Time saved', 'months_saved', 'months'],
    ],
    mortgage: [
      ['Total monthly payment', 'total_monthly', 'money'],
      ['Principal & interest', 'monthly_pi', 'money'],
      ['Property tax', 'monthly_tax', 'money'],
      ['Home insurance', 'monthly_insurance', 'money'],
      ['PMI', 'monthly_pmi', 'money'],
      ['Down payment', 'down_payment', 'money'],
      ['Loan amount', 'loan_amount', 'money'],
      ['Total interest', 'standard_total_interest', 'money'],
      ['Interest saved', 'interest_saved', 'money'],
      ['Time saved', 'months_saved', 'months'],
    ],
    credit_card_payoff: [
      ['Paid off in', 'months_to_payoff', 'months'],
      ['Total interest', 'total_interest', 'money'],
      ['Total paid', 'total_paid', 'money'],
      ['Interest as share of balance', 'interest_ratio', 'percent'],
      ['Payment to clear it in 12 months', 'suggested_payment_12mo', 'money'],
    ],
    compound_savings: [
      ['Future value', 'future_value', 'money'],
      ['Total contributions', 'total_contributions', 'money'],
      ['Interest earned', 'total_interest_earned', 'money'],
      ['Growth multiple', 'growth_multiple', 'times'],
      ['Interest share of the total', 'interest_percentage', 'percent'],
    ],
    debt_comparison: [
      ['Monthly budget', 'total_monthly_payment', 'money'],
      ['Total owed', 'total_balance', 'money'],
      ['Interest saved by the winner', 'interest_savings', 'money'],
      ['Difference in time', 'months_difference', 'months'],
    ],
  };

  const figureList = (type, result) => {
    const list = el('dl', { class: 'row row-cols-2 row-cols-md-4 g-2 mb-3 calculator-figures' });
    FIGURES[type].forEach(([label, key, format]) => {
      if (result[key] === undefined) return;
      const cell = el('div', { class: 'col' });
      cell.append(el('dt', { class: 'small text-muted fw-normal' }, label),
        el('dd', { class: 'h5 mb-0', 'data-figure': key }, formats[format](result[key])));
      list.append(cell);
    });
    return list;
  };

  const table = (caption, columns, rows) => {
    // A named stop in the tab order, so a keyboard can scroll a table wider than the screen.
    const wrap = el('div', { class: 'table-responsive mb-3', tabindex: '0', role: 'region', 'aria-label': caption });
    const t = el('table', { class: 'table table-sm table-striped mb-0' });
    t.append(el('caption', { class: 'caption-top' }, caption));
    const head = el('tr');
    columns.forEach(([label, , format]) => head.append(
      el('th', format === 'money' ? { scope: 'col', class: 'text-end' } : { scope: 'col' }, label)));
    const thead = el('thead');
    thead.append(head);
    t.append(thead);
    const body = el('tbody');
    rows.forEach((row) => {
      const tr = el('tr');
      columns.forEach(([, key, format]) => {
        const value = typeof key === 'function' ? key(row) : row[key];
        tr.append(el('td', format === 'money' ? { class: 'amount' } : {}, formats[format || 'text'](value)));
      });
      body.append(tr);
    });
    t.append(body);
    wrap.append(t);
    return wrap;
  };

  const chartCanvas = (label) => {
    const box = el('div', { class: 'calculator-chart mb-3', style: 'position:relative;height:280px' });
    const canvas = el('canvas', { 'data-chart': '', role: 'img', 'aria-label': label });
    box.append(canvas);
    return { box, canvas };
  };

  const amountTicks = { callback: (value) => (value < 0 ? '-' : '') + symbol + Math.abs(value).toLocaleString('en-US') };

  const drawChart = (formId, canvas, config) => {
    if (charts[formId]) charts[formId].destroy();
    if (typeof Chart === 'undefined') return;
    config.options = Object.assign({ responsive: true, maintainAspectRatio: false, animation: false },
      config.options || {});
    charts[formId] = new Chart(canvas, config);
  };

  const breakdownChart = (rows) => ({
    type: 'doughnut',
    data: {
      labels: rows.map((row) => row.label),
      datasets: [{ data: rows.map((row) => Number(row.amount)), backgroundColor: rows.map((row) => row.color) }],
    },
  });

  const balanceLines = (series) => ({
    type: 'line',
    data: {
      datasets: series.map(({ label, points, color }) => ({
        label, borderColor: color, backgroundColor: color, pointRadius: 0, tension: 0.1,
        data: points.map((p) => ({ x: p.x, y: Number(p.y) })),
      })),
    },
    options: {
      parsing: false,
      scales: { x: { type: 'linear', title: { display: true, text: series.xTitle || 'Month' } }, y: { ticks: amountTicks } },
    },
  });

  // What each calculator adds below its figures: a chart and its tables.
  const DETAILS = {
    loan_payoff(result, add) {
      const { box, canvas } = chartCanvas('Interest and principal with and without the extra payment');
      add(box);
      return [canvas, {
        type: 'bar',
        data: {
          labels: ['Standard', 'With extra payment'],
          datasets: [
            { label: 'Principal', backgroundColor: '#4e73df', data: [Number(result.principal), Number(result.principal)] },
            { label: 'Interest', backgroundColor: '#e74a8b',
              data: [Number(result.standard_total_interest), Number(result.accelerated_total_interest)] },
          ],
        },
        options: { scales: { x: { stacked: true }, y: { stacked: true, ticks: amountTicks } } },
      }];
    },
    mortgage(result, add) {
      const { box, canvas } = chartCanvas('Monthly payment breakdown');
      add(box);
      return [canvas, breakdownChart(result.breakdown)];
    },
    credit_card_payoff(result, add) {
      const { box, canvas } = chartCanvas('Principal and interest paid');
      add(box);
      add(table('Payment schedule', [['Month', 'month'], ['Payment', 'payment', 'money'],
        ['Principal', 'principal', 'money'], ['Interest', 'interest', 'money'], ['Balance', 'balance', 'money']],
      result.payment_schedule));
      add(table('Other payments', [['Scenario', 'label'], ['Payment', 'payment', 'money'],
        ['Paid off in', 'months', 'months'], ['Interest', 'total_interest', 'money'],
        ['Total paid', 'total_paid', 'money']], result.payment_comparisons));
      return [canvas, breakdownChart(result.breakdown)];
    },
    compound_savings(result, add) {
      const { box, canvas } = chartCanvas('Balance year by year');
      add(box);
      if (result.milestones.length) {
        // Flex items are blocks, so the milestones read apart and not run together.
        const list = el('ul', { class: 'list-unstyled d-flex flex-wrap gap-2 mb-3', 'data-milestones': '' });
        result.milestones.forEach((m) => list.append(
          el('li', { class: 'badge bg-success' }, money(m.amount) + ' in year ' + m.year)));
        add(list);
      }
      add(table('Contribution scenarios', [['Scenario', 'label'], ['Monthly', 'monthly', 'money'],
        ['Future value', 'future_value', 'money'], ['Interest earned', 'interest_earned', 'money']],
      result.contribution_scenarios));
      add(table('Year by year', [['Year', 'year'], ['Start', 'start_balance', 'money'],
        ['Contributions', 'contributions', 'money'], ['Interest', 'interest_earned', 'money'],
        ['End', 'end_balance', 'money']], result.yearly_breakdown));
      const series = [
        { label: 'Balance', color: '#1cc88a', points: result.full_yearly_breakdown.map((r) => ({ x: r.year, y: r.end_balance })) },
      ];
      series.xTitle = 'Year';
      return [canvas, balanceLines(series)];
    },
    debt_comparison(result, add) {
      const { box, canvas } = chartCanvas('Total owed month by month, snowball against avalanche');
      add(box);
      const strategies = [['Snowball', result.snowball], ['Avalanche', result.avalanche]];
      add(table('The two strategies', [['Strategy', (row) => row[0]],
        ['Order', (row) => row[1].order.join(', ')], ['Debt-free in', (row) => row[1].time_formatted],
        ['Interest', (row) => row[1].total_interest, 'money'], ['Total paid', (row) => row[1].total_paid, 'money']],
      strategies));
      const points = (strategy) => strategy.balance_history.map((p) => ({ x: p.month, y: p.balance }));
      return [canvas, balanceLines([
        { label: 'Snowball', color: '#36b9cc', points: points(result.snowball) },
        { label: 'Avalanche', color: '#e74a8b', points: points(result.avalanche) },
      ])];
    },
  };

  const showError = (panel, message) => {
    const alert = el('div', { class: 'alert alert-danger', role: 'alert', 'data-error': '', id: panel.dataset.resultFor + '-error' }, message);
    panel.replaceChildren(alert);
    panel.hidden = false;
    return alert;
  };

  // The input a refusal names: "principal", or "balance@2" for the second debt's balance.
  const refusedInput = (form, name) => {
    const [field, row] = name.split('@');
    const scope = row ? form.querySelectorAll('[data-debt]')[Number(row) - 1] : form;
    if (!scope) return null;
    return Array.from(scope.querySelectorAll('input[name]')).find((input) =>
      input.name === field && (row || !input.closest('[data-debt]'))) || null;
  };

  // A refused input is marked and tied to the message, and takes the focus so that a screen
  // reader says why; with no input named, the message takes it.
  const markRefusal = (form, alert, name) => {
    const input = name ? refusedInput(form, name) : null;
    const target = input || alert;
    if (input) {
      input.setAttribute('aria-invalid', 'true');
      input.setAttribute('aria-describedby', alert.id);
    } else {
      alert.setAttribute('tabindex', '-1');
    }
    target.focus();
  };

  const clearRefusal = (form) => {
    form.querySelectorAll('[aria-invalid]').forEach((input) => {
      input.removeAttribute('aria-invalid');
      input.removeAttribute('aria-describedby');
    });
  };

  const showResult = (form, panel, result) => {
    const type = form.dataset.type;
    panel.replaceChildren();
    const add = (node) => panel.append(node);
    if (result.insight) add(el('div', { class: 'alert alert-info', 'data-insight': '' }, result.insight));
    if (type === 'debt_comparison') {
      const winner = { avalanche: 'Avalanche wins', snowball: 'Snowball wins', tie: 'A tie' }[result.winner] || '';
      add(el('h2', { class: 'h5', 'data-winner': result.winner }, winner));
    }
    add(figureList(type, result));
    panel.hidden = false;
    const [canvas, config] = DETAILS[type](result, add);
    drawChart(form.id, canvas, config);
  };

  const inputsOf = (form) => {
    const body = { type: form.dataset.type };
    form.querySelectorAll(':scope input[name]').forEach((input) => {
      if (!input.closest('[data-debt]')) body[input.name] = input.value;
    });
    if (body.type === 'debt_comparison') {
      body.debts = Array.from(form.querySelectorAll('[data-debt]')).map((row) => {
        const debt = {};
        row.querySelectorAll('input[name]').forEach((input) => { debt[input.name] = input.value; });
        return debt;
      });
    }
    return body;
  };

  async function calculate(form) {
    const panel = root.querySelector('[data-result-for="' + form.id + '"]');
    const button = form.querySelector('button[type="submit"]');
    button.disabled = true;
    clearRefusal(form);
    try {
      const response = await fetch(calculateUrl, {
        method: 'POST',
        credentials: 'same-origin',
        headers: { 'Content-Type': 'application/json', 'X-Requested-With': 'XMLHttpRequest' },
        body: JSON.stringify(inputsOf(form)),
      });
      const result = await response.json().catch(() => null);
      if (!result) showError(panel, 'Unexpected answer from the server (HTTP ' + response.status + ').');
      else if (result.error) markRefusal(form, showError(panel, result.error), response.headers.get('X-Refused-Input'));
      else showResult(form, panel, result);
    } catch (error) {
      showError(panel, 'Could not reach the server.');
    } finally {
      button.disabled = false;
    }
  }

  root.querySelectorAll('form.calculator-form').forEach((form) => {
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      calculate(form);
    });
  });

  // The debt list: rows to add and remove, two to start with.
  const debtRows = document.querySelector('#debt-rows tbody');
  const template = document.getElementById('debt-row-template');
  const addDebt = (values = {}) => {
    const row = template.content.firstElementChild.cloneNode(true);
    row.querySelectorAll('input[name]').forEach((input) => { input.value = values[input.name] || ''; });
    debtRows.append(row);
  };
  document.getElementById('add-debt').addEventListener('click', () => addDebt());
  debtRows.addEventListener('click', (event) => {
    const remove = event.target.closest('[data-remove-debt]');
    if (remove && debtRows.children.length > 1) remove.closest('[data-debt]').remove();
  });
  addDebt({ name: 'Credit Card', balance: '5000', apr: '22.99', min_payment: '150' });
  addDebt({ name: 'Car Loan', balance: '3000', apr: '6.5', min_payment: '100' });
})();
