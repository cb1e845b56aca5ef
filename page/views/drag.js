// Pointer dragging on the Work tab: categories (chips, column heads, List group heads) and
// top-level task cards or rows. The two kinds never run together; each ignores the other's drag.
const MARKS = ['is-dragging', 'drop-before', 'drop-after', 'is-drop'];

export function installDrag(root, hooks) {
  let cat = null;
  let task = null;

  const clear = () => {
    for (const el of root.querySelectorAll(MARKS.map((m) => `.${m}`).join(','))) el.classList.remove(...MARKS);
  };
  const finish = () => {
    cat = null;
    task = null;
    clear();
  };
  const only = (el, ...classes) => {
    for (const other of root.querySelectorAll(classes.map((c) => `.${c}`).join(','))) {
      if (other !== el) other.classList.remove(...classes);
    }
  };

  const taskTarget = (event) => {
    const target = event.target.closest?.('.cat-drop');
    return target && target.dataset.category !== String(task.item.categoryId) ? target : null;
  };

  const catTarget = (event) => {
    const target = event.target.closest?.('[data-axis]');
    if (!target || target.dataset.category === cat.id) return null;
    const box = target.getBoundingClientRect();
    const after =
      target.dataset.axis === 'y' ? event.clientY > box.top + box.height / 2 : event.clientX > box.left + box.width / 2;
    return { target, side: after ? 'after' : 'before' };
  };

  root.addEventListener('dragstart', (event) => {
    const source = event.target.closest?.('[data-drag-item], [data-drag-cat]');
    if (!source) return;
    finish();
    if (source.hasAttribute('data-drag-item')) {
      const item = hooks.itemById(source.dataset.dragItem);
      if (!item) return;
      task = { item };
      source.classList.add('is-dragging');
    } else {
      const el = source.closest('[data-axis]') || source;
      cat = { id: source.dataset.dragCat };
      el.classList.add('is-dragging');
    }
    event.dataTransfer.effectAllowed = 'move';
    event.dataTransfer.setData('text/plain', source.dataset.dragItem ?? source.dataset.dragCat);
  });

  root.addEventListener('dragover', (event) => {
    if (task) {
      const target = taskTarget(event);
      only(target, 'is-drop');
      if (!target) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'move';
      target.classList.add('is-drop');
    } else if (cat) {
      const hit = catTarget(event);
      only(hit?.target, 'drop-before', 'drop-after');
      if (!hit) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'move';
      hit.target.classList.toggle('drop-after', hit.side === 'after');
      hit.target.classList.toggle('drop-before', hit.side === 'before');
    }
  });

  root.addEventListener('drop', (event) => {
    if (task) {
      const target = taskTarget(event);
      const { item } = task;
      finish();
      if (!target) return;
      event.preventDefault();
      hooks.dropTask(item, target.dataset.category);
    } else if (cat) {
      const hit = catTarget(event);
      const { id } = cat;
      finish();
      if (!hit) return;
      event.preventDefault();
      hooks.moveCategory(id, { target: hit.target.dataset.category, side: hit.side });
    }
  });

  root.addEventListener('dragend', finish);
}
