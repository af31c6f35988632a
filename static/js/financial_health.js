// The health page's six-month chart of income against spending, drawn when it comes near the
// screen (charts.js).
(function () {
  'use strict';
  var holder = document.getElementById('health-data');
  var canvas = document.getElementById('health-chart');
  if (!holder || !canvas) return;
  var data = JSON.parse(holder.dataset.chart || '{}');
  var money = window.corbaltCharts.money(canvas.dataset.currency || '');
  window.corbaltCharts.draw(canvas, holder.dataset.chartLibrary, {
    type: 'line',
    data: {
      labels: data.labels,
      datasets: [
        { label: 'Income', data: data.income, borderColor: '#81b29a', backgroundColor: '#81b29a' },
        { label: 'Spent', data: data.expenses, borderColor: '#e07a5f', backgroundColor: '#e07a5f' }
      ]
    },
    options: {
      scales: { y: { beginAtZero: true, ticks: { callback: function (value) { return money(value, 0); } } } },
      plugins: { tooltip: { callbacks: { label: function (c) { return c.dataset.label + ': ' + money(c.parsed.y, 2); } } } }
    }
  });
})();
