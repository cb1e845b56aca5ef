// The board's Work tab: the attention strip, then the categories in the layout the window and
// the person chose (Columns, List, or the accordion when docked).
import { keyedGroup } from './keyed.js';
import { renderListSort } from './list-sort.js';
import { lineIcon } from './parts/icons.js';
import { renderAccordion } from './work/accordion.js';
import { renderBoardAttention } from './work/attention-strip.js';
import { renderColumns } from './work/columns.js';
import { linkMaker } from './work/item.js';
import { renderList } from './work/list.js';

const NO_CATEGORIES = (readOnly) =>
  '<div class="card empty-card"><h2>No categories yet</h2><p>A category groups tasks, such as one product or one stage.</p>' +
  (readOnly
    ? ''
    : `<div><button type="button" class="btn btn-primary" data-action="add-category">${lineIcon('plus', 18)}Add category</button></div>`) +
  '</div>';

export function renderWork(model, options) {
  const ctx = { ...options, links: linkMaker(options) };
  const groups = model.groups || [];
  const strip = keyedGroup('strip', renderBoardAttention(model.attention || [], ctx));
  if (groups.length === 0) return `<div class="work">${strip}${NO_CATEGORIES(ctx.readOnly)}</div>`;
  const layout = ctx.mode === 'docked' ? 'accordion' : ctx.layout === 'list' ? 'list' : 'columns';
  const addCategory = ctx.readOnly
    ? ''
    : `<div class="add-cat-row"><button type="button" class="btn btn-link" data-action="add-category">${lineIcon('plus', 16)}Add category</button></div>`;
  let body;
  if (layout === 'columns') body = renderColumns(groups, ctx);
  else if (layout === 'list') body = renderListSort(ctx.listSort) + renderList(groups, ctx) + addCategory;
  else body = renderAccordion(groups, ctx) + addCategory;
  return `<div class="work work-${layout}">${strip}${body}</div>`;
}
